// Comments: writing and removing them, an article's comments and a user's own.
#include <algorithm>

#include "AccessReply.h"
#include "AccountServices.h"
#include "UserRequestBuilder.h"
#include "network/Http.h"

using usercenter::RequestLogTexts;

namespace {

// Writes and removes comments and reads two kinds of list: the comments of an article and those
// written by one user. Replies are handled inside life->Run, so nothing reaches done after the
// destructor's Cut. The small readers at the top turn JSON into records and accept some numbers
// either as JSON numbers or as decimal text. GetUserList and OnUserList form a loop: a page whose
// entries are all filtered out by kinds_ leads to a request for the next one, and done is called
// once, at the end of the chain.
constexpr RequestLogTexts kCreateLog = {L"UserComment::Create failed.", L"UserComment::Create Response Error Code: %d",
                                        L"UserComment::Create Json Parse Error Code: %d"};
constexpr RequestLogTexts kRemoveCommentLog = {L"UserComment::Remove failed.", L"UserComment::Remove Response Error Code: %d",
                                        L"UserComment::Remove Json Parse Error Code: %d"};
constexpr RequestLogTexts kListCommentsLog = {L"UserComment::GetList failed.", L"UserComment::GetList Response Error Code: %d",
                                      L"UserComment::GetList Json Parse Error Code: %d"};
constexpr RequestLogTexts kUserListLog = {L"UserComment::GetUserList failed.",
                                          L"UserComment::GetUserList Response Error Code: %d",
                                          L"UserComment::GetUserList Json Parse Error Code: %d"};
constexpr unsigned int kCommentsTimeoutSeconds = 5;

// A missing key gives an undefined value, which toArray, isDouble and the like treat as empty or
// false, so callers need no check of their own.
QJsonValue At(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)); }

uint32_t Number32(const QJsonValue& value) { return reply::UInt32(value); }

// The number, or when that gives 0 the decimal text of the same value.
uint32_t NumberOrText32(const QJsonValue& value) {
  // A JSON 42 is taken at once. For the text "42" the first read gives 0 and the decimal read
  // supplies 42; a real 0 passes through both and stays 0.
  const uint32_t number = Number32(value);
  return number != 0 ? number : static_cast<uint32_t>(reply::DecimalTextUInt64(value));
}

// The same two steps without narrowing to 32 bits, used for ctime.
uint64_t NumberOrText64(const QJsonValue& value) {
  const uint64_t number = reply::UInt64(value);
  return number != 0 ? number : reply::DecimalTextUInt64(value);
}

// Counts only a non-zero JSON number; texts and JSON booleans give false.
bool CommentFlag(const QJsonValue& value) { return value.isDouble() && value.toDouble() != 0; }

CommentInfo ReadCommentInfo(const QJsonObject& object) {
  CommentInfo info;
  info.comment_id = NumberOrText32(At(object, "comment_id"));
  info.content = reply::Text(At(object, "content"));
  info.ctime = NumberOrText64(At(object, "ctime"));
  info.is_del = CommentFlag(At(object, "is_del"));
  const QJsonValue wait = At(object, "wait");
  // A wait that is missing or not a number counts as 1, while a sent 0 stays 0.
  info.wait = wait.isDouble() ? reply::Int(wait) : 1;
  // The org_ fields and authorization keep their defaults when the comment carries no org_user.
  const QJsonObject user = reply::Object(object, "org_user");
  if (!user.isEmpty()) {
    info.org_uid = NumberOrText32(At(user, "uid"));
    // Read as decimal text only, unlike uid, which may also be a number.
    info.authorization = static_cast<uint32_t>(reply::DecimalTextUInt64(At(user, "authorization")));
    info.org_name = reply::Text(At(user, "name"));
    info.org_avatar = reply::Text(At(user, "avatar"));
  }
  return info;
}

ArticleInfo ReadArticleInfo(const QJsonObject& object) {
  ArticleInfo info;
  // ReadPersonalItem passes the object on unchecked, so an entry without an article ends here with
  // a default record.
  if (object.isEmpty()) return info;
  info.article_id = reply::Int(At(object, "article_id"));
  info.content = reply::Text(At(object, "content"));
  info.brief = reply::Text(At(object, "brief"));
  info.ctime = reply::UInt64(At(object, "ctime"));
  info.is_del = CommentFlag(At(object, "is_del"));
  info.item_id = reply::Text(At(object, "item_id"));
  info.schema = reply::Text(At(object, "schema"));
  info.showurl = reply::Text(At(object, "showurl"));
  info.type_id = reply::Int(At(object, "type_id"));
  info.column_id = reply::Int(At(object, "column_id"));
  info.type_name = reply::Text(At(object, "type_name"));
  info.img = reply::Text(At(object, "img"));
  return info;
}

// Gives one record for each array element, in the order of the reply. An element that is no object
// is read as an empty one and not skipped.
std::vector<ArticleComment> ReadComments(const QJsonArray& array) {
  std::vector<ArticleComment> comments;
  for (const QJsonValue& element : array) comments.push_back(CUserComment::ReadArticleComment(element.toObject()));
  return comments;
}

}  // namespace

// kinds_ holds the article type_id values that OnUserList lets through: with -1, 2 and 3 an entry
// of type 2 is shown and one of type 5 is left out.
CUserComment::CUserComment() : kinds_{-1, 2, 3}, life_(std::make_shared<base::Lifeline>()) {}

// Cut precedes the destruction of kinds_, which a late OnUserList would read.
CUserComment::~CUserComment() { life_->Cut(); }

// Needs no object, so the free ReadComments can share it with Create; a field added here appears
// in both lists and in the answer to a new comment.
ArticleComment CUserComment::ReadArticleComment(const QJsonObject& object) {
  ArticleComment comment;
  comment.articleid = Number32(At(object, "articleid"));
  comment.id = reply::Int(At(object, "id"));
  comment.pid = reply::Int(At(object, "pid"));
  comment.time = reply::UInt64(At(object, "time"));
  comment.top_time = reply::UInt64(At(object, "top_time"));
  comment.content = reply::Text(At(object, "content"));
  comment.uid = NumberOrText32(At(object, "uid"));
  comment.avatar = reply::Text(At(object, "avatar"));
  comment.name = reply::Text(At(object, "name"));
  const QJsonObject user = reply::Object(object, "org_user");
  // Without org_user the org_ fields keep their defaults.
  if (!user.isEmpty()) {
    comment.org_uid = NumberOrText32(At(user, "uid"));
    comment.org_name = reply::Text(At(user, "name"));
    comment.org_avatar = reply::Text(At(user, "avatar"));
  }
  return comment;
}

PersonalCommentItem CUserComment::ReadPersonalItem(const QJsonObject& element) {
  PersonalCommentItem item;
  const QJsonObject comment = reply::Object(element, "comment_info");
  if (!comment.isEmpty()) {
    item.comment_info = ReadCommentInfo(comment);
    // The answered comment is nested inside comment_info and not beside it, so it can be read only
    // when comment_info is there.
    const QJsonObject answered = reply::Object(comment, "org_comment_info");
    if (!answered.isEmpty()) item.org_comment_info = ReadCommentInfo(answered);
  }
  item.article_info = ReadArticleInfo(reply::Object(element, "article_info"));
  return item;
}

void CUserComment::Create(const CommentCreateRequest& comment,
                          const boost::function<void(AccessError, ArticleComment)>& done) {
  CUserRequestBuilder::Params form;
  // Takes the form by reference for the fields to post, so it must run before PostAsyn is given
  // the form.
  const std::wstring url = CUserRequestBuilder::GetInstance()->CreateCommentUrl(
      form, comment.articleid, comment.reply_cid, comment.reply_uid, comment.content);
  base::LifelinePtr life = life_;
  PostAsyn(
      url,
      [life, done](bool ok, const char* data, unsigned long long size) {
        life->Run([&] {
          const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kCreateLog);
          const AccessError error = usercenter::AccessErrorOf(answer);
          const QJsonObject& root = answer.root;
          // Stays a default comment when the request fails, and also when a successful reply has
          // no "data"; the error code alone does not promise a filled record.
          ArticleComment stored;
          if (error.code == 0) {
            const QJsonObject object = reply::Object(root, "data");
            if (!object.isEmpty()) stored = ReadArticleComment(object);
          }
          if (done) done(error, stored);
        });
      },
      form, usercenter::kRequestTimeoutSeconds);
}

void CUserComment::Remove(unsigned long commentId, const boost::function<void(AccessError)>& done) {
  CUserRequestBuilder::Params form;
  // As in Create, the form is handed over here first and posted afterwards. Only the reply check
  // is reported; no comment is read back.
  const std::wstring url = CUserRequestBuilder::GetInstance()->RemoveCommentUrl(form, static_cast<uint32_t>(commentId));
  base::LifelinePtr life = life_;
  PostAsyn(
      url,
      [life, done](bool ok, const char* data, unsigned long long size) {
        life->Run([&] {
          const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kRemoveCommentLog);
          const AccessError error = usercenter::AccessErrorOf(answer);
          if (done) done(error);
        });
      },
      form, usercenter::kRequestTimeoutSeconds);
}

void CUserComment::GetList(
    unsigned long articleId, unsigned long maxId,
    const boost::function<void(AccessError, std::vector<ArticleComment>, std::vector<ArticleComment>)>& done) {
  base::LifelinePtr life = life_;
  GetAsyn(
      CUserRequestBuilder::GetInstance()->CommentListUrl(static_cast<uint32_t>(articleId),
                                                         static_cast<uint32_t>(maxId)),
      [life, done](bool ok, const char* data, unsigned long long size) {
        life->Run([&] {
          const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kListCommentsLog);
          const AccessError error = usercenter::AccessErrorOf(answer);
          const QJsonObject& root = answer.root;
          // Two lists of one reply, passed on apart and not compared: a comment sent in both
          // appears in both. They are empty after an error.
          std::vector<ArticleComment> top, list;
          if (error.code == 0) {
            const QJsonObject object = reply::Object(root, "data");
            if (!object.isEmpty()) {
              top = ReadComments(At(object, "top").toArray());
              list = ReadComments(At(object, "list").toArray());
            }
          }
          if (done) done(error, top, list);
        });
      },
      CUserRequestBuilder::Params(), kCommentsTimeoutSeconds);
}

void CUserComment::GetUserList(unsigned long uid, unsigned long lastId, const UserListDone& done) {
  base::LifelinePtr life = life_;
  GetAsyn(
      CUserRequestBuilder::GetInstance()->UserCommentListUrl(static_cast<uint32_t>(uid), static_cast<uint32_t>(lastId)),
      [this, life, uid, lastId, done](bool ok, const char* data, unsigned long long size) {
        // uid and lastId travel with the reply because OnUserList needs them to ask for the next
        // page and to see whether the cursor has moved.
        life->Run([&] { OnUserList(ok, data, size, uid, lastId, done); });
      },
      CUserRequestBuilder::Params(), kCommentsTimeoutSeconds);
}

void CUserComment::OnUserList(bool ok, const char* data, unsigned long long size, unsigned long uid,
                              unsigned long lastId, const UserListDone& done) {
  const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kUserListLog);
  const AccessError error = usercenter::AccessErrorOf(answer);
  const QJsonObject& root = answer.root;
  std::vector<PersonalCommentItem> items;
  // A failure takes the same way as a reply without data: an empty object, no paging, and done
  // with an empty list.
  const QJsonObject object = error.code == 0 ? reply::Object(root, "data") : QJsonObject();
  if (!object.isEmpty()) {
    const QJsonArray array = At(object, "comment_list").toArray();
    // Stays at lastId for an empty page, which marks the end of the list.
    unsigned long cursor = lastId;
    // Taken from the last entry sent, shown or not. With lastId 100 and a page of 95 and 90 that
    // are both filtered out, the cursor becomes 90 and the next request starts there.
    if (!array.isEmpty())
      cursor = NumberOrText32(At(reply::Object(array.last().toObject(), "comment_info"), "comment_id"));
    for (const QJsonValue& value : array) {
      const QJsonObject element = value.toObject();
      const QJsonObject article = reply::Object(element, "article_info");
      // An entry without article data has no type to test and is shown; the others need a type_id
      // listed in kinds_.
      const bool shown = article.isEmpty() ||
                         std::find(kinds_.begin(), kinds_.end(), reply::Int(At(article, "type_id"))) != kinds_.end();
      if (shown) items.push_back(ReadPersonalItem(element));
    }
    // A page the filter emptied is followed by the next one while the cursor
    // moves on; one that stands still or reads no id would repeat a page.
    if (items.empty() && !array.isEmpty() && cursor != 0 && cursor != lastId) {
      // done is handed on with the new request, and the return keeps it from also being called for
      // this page.
      GetUserList(uid, cursor, done);
      return;
    }
  }
  // An empty list with error code 0 means that paging found nothing more to show.
  if (done) done(error, items);
}
