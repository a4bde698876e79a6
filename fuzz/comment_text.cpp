// Other users' texts in a comment message of the message page: names, both
// comments and the article address.  Whatever the texts hold, no picture
// from outside the program and no link but the ones the page makes may show.
//
// Input: a few flag bytes, then texts cut at 0 bytes (fuzz::Bytes).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QSet>
#include <QString>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "RichTextCheck.h"
#include "messageui/MsgCommentTab.h"
#include "usercenter/UserCenter.h"

namespace {

std::wstring Wide(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size())).toStdWString();
}

QString Uid(uint32_t uid) { return QString::number(uid); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Application();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Application();
  fuzz::Bytes in(data, size);

  CommentMessage message;
  message.uid = in.Take<uint32_t>();
  message.authorization = in.Byte() % 4;
  message.reply_commentid = in.Take<int32_t>();
  message.timestamp = in.Take<uint32_t>();
  message.uname = Wide(in.Text());
  message.ori_comment = Wide(in.Text(256));
  message.reply_comment = Wide(in.Text(256));
  message.showurl = Wide(in.Text(128));
  {
    shell::Services services;
    services.users = [] { return GetUserCenter(); };
    MsgCommentTabItem item(services);
    item.SetData(message);
    item.SetTime(message.timestamp, true);
    IUserCenter* users = GetUserCenter();
    const uint32_t self = users ? users->GetUid() : 0;
    const QSet<QString> links{Uid(message.uid), Uid(self), QString::fromStdWString(message.showurl),
                              MsgCommentTabItem::ReplyAddress(message)};
    fuzz::Expect(fuzz::WidgetsClean(&item, links));
  }

  fuzz::RunPosted();
  return 0;
}
