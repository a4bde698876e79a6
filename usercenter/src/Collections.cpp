// The account's article collections.
#include "AccessReply.h"
#include "AccountServices.h"
#include "UserRequestBuilder.h"
#include "network/Http.h"

using usercenter::RequestLogTexts;

namespace {

// Reads the collection list in pages and adds or removes single articles. GetList passes its reply
// to OnList, which turns the JSON into items, while Add and Remove share Change and differ only in
// address and log texts. Replies are handled inside life->Run, so once the destructor has cut the
// lifeline neither the object nor done is reached. Fetched items are not kept here; they go
// straight to done.
constexpr RequestLogTexts kAddLog = {L"UserCollection::Add failed.", L"UserCollection::Add Response Error Code: %d",
                                     L"UserCollection::Add Json Parse Error Code: %d"};
constexpr RequestLogTexts kRemoveLog = {L"UserCollection::Remove failed.",
                                        L"UserCollection::Remove Response Error Code: %d",
                                        L"UserCollection::Remove Json Parse Error Code: %d"};
constexpr RequestLogTexts kListLog = {L"UserCollection::GetList failed.",
                                      L"UserCollection::GetList Response Error Code: %d",
                                      L"UserCollection::GetList Json Parse Error Code: %d"};
constexpr unsigned int kListTimeoutSeconds = 5;

// A JSON text holding a decimal number, as a 32-bit id.
uint32_t TextId(const QJsonValue& value) { return static_cast<uint32_t>(reply::DecimalTextUInt64(value)); }

// Only a non-zero JSON number counts as set: 1 gives true, while the text "1" and a JSON true give
// false.
bool Flag(const QJsonValue& value) { return value.isDouble() && value.toDouble() != 0; }

}  // namespace

// Shared, because each pending reply holds its own copy and may outlive this object.
CUserCollection::CUserCollection() : life_(std::make_shared<base::Lifeline>()) {}

// Cut comes first, while the members that a reply could use still exist.
CUserCollection::~CUserCollection() { life_->Cut(); }

// The two ids and both times are read as decimal text, type and column_id as numbers. A change of
// the format on the server has to be matched field by field.
CollectionItem CUserCollection::ReadItem(const QJsonObject& e) {
  CollectionItem item;
  item.id = TextId(e.value(QStringLiteral("id")));
  item.articleid = TextId(e.value(QStringLiteral("articleid")));
  item.type = reply::Int(e.value(QStringLiteral("type")));
  item.column_id = reply::Int(e.value(QStringLiteral("column_id")));
  item.type_name = reply::Text(e.value(QStringLiteral("type_name")));
  item.title = reply::Text(e.value(QStringLiteral("title")));
  item.brief = reply::Text(e.value(QStringLiteral("brief")));
  item.ctime = reply::DecimalTextUInt64(e.value(QStringLiteral("ctime")));
  item.time = reply::DecimalTextUInt64(e.value(QStringLiteral("time")));
  item.img = reply::Text(e.value(QStringLiteral("img")));
  item.is_del = Flag(e.value(QStringLiteral("is_del")));
  item.schema = reply::Text(e.value(QStringLiteral("schema")));
  item.showurl = reply::Text(e.value(QStringLiteral("showurl")));
  return item;
}

void CUserCollection::GetList(unsigned long uid, unsigned long long time, const ListDone& done) {
  base::LifelinePtr life = life_;
  GetAsyn(
      CUserRequestBuilder::GetInstance()->GetCollectionUrl(static_cast<uint32_t>(uid), time),
      [this, life, done](bool ok, const char* data, unsigned long long size) {
        // The reply is captured by reference because it is used up within this call.
        life->Run([&] { OnList(ok, data, size, done); });
      },
      CUserRequestBuilder::Params(), kListTimeoutSeconds);
}

void CUserCollection::OnList(bool ok, const char* data, unsigned long long size, const ListDone& done) {
  const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, kListLog);
  const AccessError error = usercenter::AccessErrorOf(answer);
  const QJsonObject& root = answer.root;
  std::vector<CollectionItem> items;
  if (error.code == 0) {
    // Every entry of the user's, whatever its type: the list decides how
    // each one looks.  The next page follows the last entry delivered.
    for (const QJsonValue& element : root.value(QStringLiteral("data")).toArray()) {
      // Entries past kPageLimit are dropped here but not lost: the next page is asked for from the
      // last item delivered, so they come again.
      if (items.size() == kPageLimit) break;
      items.push_back(ReadItem(element.toObject()));
    }
  }
  // An empty list arrives both for a failure and for an empty page; only the error code tells them
  // apart.
  if (done) done(error, items);
}

// A change of the list: only the reply check reaches the caller.
void CUserCollection::Change(const std::wstring& url, const RequestLogTexts& texts,
                             const boost::function<void(AccessError)>& done) {
  // The reply arrives after this method has returned, so the callback keeps copies of the
  // lifeline, the texts and done.
  base::LifelinePtr life = life_;
  GetAsyn(
      url,
      [life, texts, done](bool ok, const char* data, unsigned long long size) {
        life->Run([&] {
          const reply::Reply answer = usercenter::ReadAccessReply(ok, data, size, texts);
          const AccessError error = usercenter::AccessErrorOf(answer);
          if (done) done(error);
        });
      },
      CUserRequestBuilder::Params(), usercenter::kRequestTimeoutSeconds);
}

void CUserCollection::Add(unsigned long articleId, const boost::function<void(AccessError)>& done) {
  Change(CUserRequestBuilder::GetInstance()->AddCollectionUrl(static_cast<uint32_t>(articleId)), kAddLog, done);
}

// Takes the article's id, as Add does, and not the id of the collection entry, which
// CollectionItem holds separately.
void CUserCollection::Remove(unsigned long articleId, const boost::function<void(AccessError)>& done) {
  Change(CUserRequestBuilder::GetInstance()->DeleteCollectionUrl(static_cast<uint32_t>(articleId)), kRemoveLog, done);
}
