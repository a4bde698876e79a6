// The user centre's replies and the push notices of the message centre: the
// first byte picks the reader, the rest is the reply body (or, for a notice,
// the body of a push envelope).  A message list also moves the older pages'
// cursor.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AccessReply.h"
#include "AccountServices.h"
#include "MessageSubjects.h"
#include "UserCenterImpl.h"
#include "client/client_push.pb.h"
#include "common/data.pb.h"
#include "qtservices/Reply.h"

namespace {

// "data" as a list, or "data"."list", as the list replies carry it.
QJsonArray List(const QJsonObject& root) {
  const QJsonValue data = root.value(QStringLiteral("data"));
  return data.isArray() ? data.toArray() : data.toObject().value(QStringLiteral("list")).toArray();
}

// The value readers over every member of "data".
void ReadValues(const QJsonObject& root) {
  const QJsonObject data = reply::Object(root, "data");
  for (auto it = data.begin(); it != data.end(); ++it) {
    reply::Text(it.value());
    reply::Int(it.value());
    reply::TruncatedInt(it.value());
    reply::UInt64(it.value());
    reply::DecimalTextUInt64(it.value());
    reply::DecimalTextInt(it.value());
  }
}

// As the message centre reads a notify envelope's body.
void ReadNotice(const std::string& body) {
  im::client::NotifyMessageRequest request;
  if (!request.ParseFromString(body)) return;
  const im::common::NotifyMessage& notify = request.msg();
  if (notify.channel_type() != im::common::PUSH || notify.data().empty()) return;
  im::common::PushMessage push;
  if (!push.ParseFromString(notify.data())) return;
  if (push.has_extra()) push.extra().push_type();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 8 == 7) {
    ReadNotice(body);
    return 0;
  }
  const QJsonObject root = QJsonDocument::fromJson(QByteArray(body.data(), static_cast<int>(body.size()))).object();
  switch (data[0] % 8) {
    case 0:
      ReadValues(root);
      reply::Judge(root);
      break;
    case 1: {
      UserDetail detail;
      CUserCenter::ParseUserDetail(detail, root);
      break;
    }
    case 2:
      CUserCenter::ParseAuthenticationInfo(root);
      CUserCenter::ParseAuthenticationConfig(root);
      break;
    case 3:
      for (const QJsonValue& v : List(root)) CUserCollection::ReadItem(v.toObject());
      break;
    case 4:
      CUserComment::ReadArticleComment(reply::Object(root, "data"));
      for (const QJsonValue& v : List(root)) CUserComment::ReadPersonalItem(v.toObject());
      break;
    case 5:
      CUserOptionalStock::ReadSymbols(root);
      break;
    case 6: {
      const QJsonArray list = List(root);
      for (const QJsonValue& v : list) {
        usercenter::ReadSystemMessage(v.toObject());
        usercenter::ReadCommentMessage(v.toObject());
      }
      // As an older page moves the cursor, from none held and from its first.
      if (!list.isEmpty()) {
        uint64_t cursor = ~0ull;
        usercenter::StepCursor(list.last().toObject(), &cursor);
        cursor = reply::DecimalTextUInt64(list.first().toObject().value(QStringLiteral("timestamp")));
        usercenter::StepCursor(list.last().toObject(), &cursor);
      }
      break;
    }
  }
  return 0;
}
