#include "MessageSubjects.h"

#include "AccessReply.h"
#include "PictureFiles.h"

namespace usercenter {
namespace {

// The article of a message is described only when it has a page to show.
void ReadArticle(const QJsonObject& element, const std::wstring& showurl, int32_t* type, int32_t* column) {
  if (showurl.empty()) return;
  *type = json::Int(element.value(QStringLiteral("article_type")));
  *column = json::Int(element.value(QStringLiteral("article_columnid")));
}

}  // namespace

SystemMessage ReadSystemMessage(const QJsonObject& element) {
  SystemMessage message;
  message.message = json::Text(element.value(QStringLiteral("message")));
  message.jump = json::Text(element.value(QStringLiteral("jump")));
  message.showurl = json::Text(element.value(QStringLiteral("showurl")));
  message.timestamp = json::DecimalTextUInt64(element.value(QStringLiteral("timestamp")));
  ReadArticle(element, message.showurl, &message.article_type, &message.article_columnid);
  message.flush_user = json::Int(element.value(QStringLiteral("flush_user"))) == 1;
  message.type = json::Int(element.value(QStringLiteral("type")));
  return message;
}

CommentMessage ReadCommentMessage(const QJsonObject& element) {
  CommentMessage message;
  const uint64_t uid = json::DecimalTextUInt64(element.value(QStringLiteral("uid")));
  message.uid = uid <= 0xFFFFFFFFull ? static_cast<uint32_t>(uid) : 0;
  message.uname = json::Text(element.value(QStringLiteral("uname")));
  message.avatar = TrimAvatarUrl(json::Text(element.value(QStringLiteral("avatar"))));
  message.sex = json::Int(element.value(QStringLiteral("sex")));
  message.authorization = json::Int(element.value(QStringLiteral("authorization")));
  message.ori_comment = json::Text(element.value(QStringLiteral("ori_comment")));
  message.reply_comment = json::Text(element.value(QStringLiteral("reply_comment")));
  message.reply_commentid = json::DecimalTextInt32(element.value(QStringLiteral("reply_commentid")));
  message.jump = json::Text(element.value(QStringLiteral("jump")));
  message.showurl = json::Text(element.value(QStringLiteral("showurl")));
  message.timestamp = json::DecimalTextUInt64(element.value(QStringLiteral("timestamp")));
  ReadArticle(element, message.showurl, &message.article_type, &message.article_columnid);
  return message;
}

}  // namespace usercenter
