// Other users' texts in an entry of the personal centre's comment list: the
// owner, the comment, the one it answers and the article.  Whatever the texts
// hold, no picture from outside the program and no link but the ones the
// entry makes may show.
//
// Input: a flag byte and numbers, then texts cut at 0 bytes (fuzz::Bytes).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QSet>
#include <QString>

#include "CPersonalComment.h"
#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "RichTextCheck.h"
#include "usercenter/UserComment.h"
#include "usercenter/UserTypes.h"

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
  PersonalCommentItem entry;
  CommentInfo& comment = entry.comment_info;
  CommentInfo& answered = entry.org_comment_info;
  ArticleInfo& article = entry.article_info;
  const uint8_t flags = in.Byte();
  comment.comment_id = in.Take<uint32_t>();
  comment.ctime = in.Take<uint32_t>();
  comment.org_uid = (flags & 1) ? in.Take<uint32_t>() : 0;
  comment.authorization = in.Byte() % 4;
  answered.is_del = flags & 2;
  answered.wait = (flags >> 2) & 3;
  answered.org_uid = in.Take<uint32_t>();
  answered.authorization = in.Byte() % 4;
  answered.ctime = in.Take<uint32_t>();
  article.is_del = flags & 16;
  article.type_id = static_cast<int8_t>(in.Byte());
  article.column_id = static_cast<int8_t>(in.Byte());
  article.ctime = in.Take<uint32_t>();
  comment.content = Wide(in.Text(256));
  comment.org_name = Wide(in.Text());
  answered.content = Wide(in.Text(256));
  answered.org_name = Wide(in.Text());
  article.content = Wide(in.Text(128));
  article.brief = Wide(in.Text(128));
  article.item_id = Wide(in.Text(16));
  article.showurl = Wide(in.Text(128));
  article.type_name = Wide(in.Text(16));
  UserDetail owner;
  owner.uname = Wide(in.Text());
  {
    auto item = std::make_unique<CPersonalComment>(shell::Services());
    item->SetCommentData(in.Take<uint32_t>(), entry, owner);
    const QSet<QString> links{Uid(comment.org_uid), Uid(answered.org_uid)};
    fuzz::Expect(fuzz::WidgetsClean(item.get(), links));
  }
  fuzz::RunPosted();
  return 0;
}
