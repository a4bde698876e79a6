/*
 * Turns message lists from the server into records and keeps one merged list per kind, newest
 * first, for observers. A newest fetch runs from FetchNewest through OnNewest to Fetched, which
 * ends it or schedules a retry; RefreshTask walks older pages on a task thread. Both paths filter
 * a page, drop what is held, complete the rest without messageLock_, then drop again under that
 * lock before inserting. They share the floor, which separates late arrivals for the front from
 * older messages left to paging. Deferred work goes through a copy of life_, which the destructor
 * cuts.
 */
#include "MessageSubjects.h"

#include <algorithm>
#include <chrono>
#include <tuple>

#include "AccessReply.h"
#include "PictureFiles.h"
#include "UserCenterSlots.h"
#include "UserCenterImpl.h"
#include "UserRequestBuilder.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "base/TimeScale.h"
#include "common/TimeUtils.h"
#include "network/Http.h"

namespace usercenter {
namespace {

// The article of a message is described only when it has a page to show.
void ReadArticle(const QJsonObject& element, const std::wstring& showurl, int32_t* type, int32_t* column) {
  // With no page address both outputs stay untouched, so the record keeps its own defaults.
  if (showurl.empty()) return;
  *type = reply::Int(element.value(QStringLiteral("article_type")));
  *column = reply::Int(element.value(QStringLiteral("article_columnid")));
}

}  // namespace

SystemMessage ReadSystemMessage(const QJsonObject& element) {
  SystemMessage message;
  message.message = reply::Text(element.value(QStringLiteral("message")));
  message.jump = reply::Text(element.value(QStringLiteral("jump")));
  message.showurl = reply::Text(element.value(QStringLiteral("showurl")));
  // A time that does not read becomes 0; Filter drops such elements before they are read into a
  // record.
  message.timestamp = reply::DecimalTextUInt64(element.value(QStringLiteral("timestamp")));
  // showurl has to be read before this call, since it decides whether the article fields are read.
  ReadArticle(element, message.showurl, &message.article_type, &message.article_columnid);
  message.flush_user = reply::Int(element.value(QStringLiteral("flush_user"))) == 1;
  message.type = reply::Int(element.value(QStringLiteral("type")));
  return message;
}

CommentMessage ReadCommentMessage(const QJsonObject& element) {
  CommentMessage message;
  const uint64_t uid = reply::DecimalTextUInt64(element.value(QStringLiteral("uid")));
  // An id past 32 bits becomes 0 instead of being cut, because 4294967297 would otherwise turn
  // into user 1.
  message.uid = uid <= 0xFFFFFFFFull ? static_cast<uint32_t>(uid) : 0;
  message.uname = reply::Text(element.value(QStringLiteral("uname")));
  // SameMessage compares this trimmed form, so a different size suffix alone does not make a
  // message look new.
  message.avatar = TrimAvatarUrl(reply::Text(element.value(QStringLiteral("avatar"))));
  message.sex = reply::Int(element.value(QStringLiteral("sex")));
  message.authorization = reply::Int(element.value(QStringLiteral("authorization")));
  message.ori_comment = reply::Text(element.value(QStringLiteral("ori_comment")));
  message.reply_comment = reply::Text(element.value(QStringLiteral("reply_comment")));
  // The record's id is its low 32 bits.
  message.reply_commentid = static_cast<int32_t>(
      static_cast<uint32_t>(reply::DecimalTextInt64(element.value(QStringLiteral("reply_commentid")))));
  message.jump = reply::Text(element.value(QStringLiteral("jump")));
  message.showurl = reply::Text(element.value(QStringLiteral("showurl")));
  message.timestamp = reply::DecimalTextUInt64(element.value(QStringLiteral("timestamp")));
  ReadArticle(element, message.showurl, &message.article_type, &message.article_columnid);
  return message;
}

// With the cursor at 500, a last time of 480 moves it to 480, 500 or 510 leaves it standing, and a
// missing time is Unreadable. The cursor only ever goes down, so a walk that continues on Moved
// cannot circle.
CursorStep StepCursor(const QJsonObject& last, uint64_t* cursor) {
  const uint64_t time = reply::DecimalTextUInt64(last.value(QStringLiteral("timestamp")));
  if (time == 0) return CursorStep::Unreadable;
  if (time >= *cursor) return CursorStep::Stands;
  *cursor = time;
  return CursorStep::Moved;
}

// Messages of one second stay apart as long as one field differs. A field added to the record has
// to be added to both sides here, or two different messages may count as one.
bool SameMessage(const SystemMessage& a, const SystemMessage& b) {
  return std::tie(a.timestamp, a.message, a.type, a.jump, a.showurl, a.article_type, a.article_columnid,
                  a.flush_user) == std::tie(b.timestamp, b.message, b.type, b.jump, b.showurl, b.article_type,
                                            b.article_columnid, b.flush_user);
}

// avatarPath is left out on purpose: a freshly read comment does not have it yet while the held
// one may, so comparing it would let held comments in again.
bool SameMessage(const CommentMessage& a, const CommentMessage& b) {
  return std::tie(a.timestamp, a.uid, a.uname, a.avatar, a.sex, a.authorization, a.ori_comment, a.reply_comment,
                  a.reply_commentid, a.jump, a.showurl, a.article_type, a.article_columnid) ==
         std::tie(b.timestamp, b.uid, b.uname, b.avatar, b.sex, b.authorization, b.ori_comment, b.reply_comment,
                  b.reply_commentid, b.jump, b.showurl, b.article_type, b.article_columnid);
}

}  // namespace usercenter

namespace usercenter {

const wchar_t* const SystemKind::kBeyond = L"MessageCenter::NotifySystemMsg timestamp %llu lies beyond the server time %llu";
const wchar_t* const CommentKind::kBeyond = L"MessageCenter::NotifyCommentMsg timestamp %llu lies beyond the server time %llu";
const wchar_t* const SystemKind::kFetchFailed = L"MessageCenter::GetSystemMsg failed.";
const wchar_t* const SystemKind::kParseError = L"MessageCenter::NotifySystemMsg Json Parse Error Code: %d";
const wchar_t* const SystemKind::kResponseError = L"MessageCenter::NotifySystemMsg Response Error Code: %d";
const wchar_t* const SystemKind::kAgain = L"MessageCenter::GetSystemMsg again in %d ms";
const wchar_t* const CommentKind::kFetchFailed = L"MessageCenter::GetCommentMsg failed.";
const wchar_t* const CommentKind::kParseError = L"MessageCenter::NotifyCommentMsg Json Parse Error Code: %d";
const wchar_t* const CommentKind::kResponseError = L"MessageCenter::NotifyCommentMsg Response Error Code: %d";
const wchar_t* const CommentKind::kAgain = L"MessageCenter::GetCommentMsg again in %d ms";
const wchar_t* const SystemKind::kUnreadableTime =
    L"MessageCenter::GetSystemMsg older pages end below %llu: the page's last timestamp does not read";
const wchar_t* const CommentKind::kUnreadableTime =
    L"MessageCenter::GetCommentMsg older pages end below %llu: the page's last timestamp does not read";

// FetchNewest passes 0 as lastTime to get the newest messages; RefreshTask passes its cursor.
std::wstring SystemKind::ListUrl(uint64_t lastTime, int32_t rn) {
  return CUserRequestBuilder::GetInstance()->SystemMessageListUrl(lastTime, rn);
}

std::wstring CommentKind::ListUrl(uint64_t lastTime, int32_t rn) {
  return CUserRequestBuilder::GetInstance()->CommentRemindListUrl(lastTime, rn);
}

// The user centre is held for the call: the teardown deletes it before the
// message centre, whose pages may still be read here.
void CommentKind::Complete(CommentMessage& message) {
  // Without a user centre the message is still kept, with avatarPath as it was.
  const Registry::Held<CUserCenter> users = Services().Hold<CUserCenter>(ServiceSlot::UserCenter);
  if (users) message.avatarPath = users->ResolveAvatar(message.uid, message.sex, message.avatar);
}

}  // namespace usercenter

namespace {

constexpr unsigned kNewestTimeoutSeconds = 30;
constexpr unsigned kPageTimeoutSeconds = 5;
// Both the size asked for and the measure of a short page in RefreshTask, which takes fewer
// elements as the end of the list.
constexpr int kPageSize = 10;
constexpr std::chrono::milliseconds kFirstFetchRetry{1000};
constexpr std::chrono::milliseconds kLongestFetchRetry{30000};

// "errno" 0 and the reply object; false for anything else.
bool ParsePage(const std::vector<char>& body, QJsonObject* root) {
  const reply::Reply answer = reply::ReadBody(body.data(), body.size(), reply::LogTexts{nullptr, nullptr, nullptr});
  *root = answer.root;
  // The root is handed over even for a bad answer, so callers check this result before using it.
  return answer.ok();
}

// The oldest time a page lists, ~0 when it lists none.
uint64_t LowestTime(const QJsonArray& data) {
  uint64_t lowest = ~0ull;
  for (const QJsonValue& value : data) {
    const uint64_t time = reply::DecimalTextUInt64(value.toObject().value(QStringLiteral("timestamp")));
    // Times of 0 are skipped because Seen takes 0 as the end of the list. Times 90, 0 and 70 give
    // 70.
    if (time != 0) lowest = std::min(lowest, time);
  }
  return lowest;
}

// The server clock plus the margin: no time from outside moves the floor
// past it.
uint64_t TimeBound() {
  const int64_t now = common::GetCurrentServerTime();
  // A negative clock counts as 0; cast directly it would wrap to a huge bound. A clock of 1000
  // gives 1300.
  return (now > 0 ? static_cast<uint64_t>(now) : 0) + usercenter::kTimestampMarginSeconds;
}

}  // namespace

template <class Kind>
std::list<typename Kind::Record> CMessageSubject<Kind>::Filter(const QJsonArray& data) const {
  std::list<T> out;
  for (const QJsonValue& value : data) {
    const QJsonObject element = value.toObject();
    const std::wstring showurl = reply::Text(element.value(QStringLiteral("showurl")));
    if (!showurl.empty()) {
      const int32_t type = reply::Int(element.value(QStringLiteral("article_type")));
      // The article type matters only for messages with a page; those without one pass whatever
      // their type.
      if (std::find(acceptedArticleTypes_.begin(), acceptedArticleTypes_.end(), type) == acceptedArticleTypes_.end())
        continue;
    }
    if (Kind::kTypeFilter) {
      const int32_t type = reply::Int(element.value(QStringLiteral("type")));
      if (type < 1 || type > 8) continue;
    }
    // A time of 0 would pull the cursor of the older pages down to the very start and hide
    // everything in between.
    if (reply::DecimalTextUInt64(element.value(QStringLiteral("timestamp"))) == 0) continue;
    out.push_back(Kind::Read(element));
  }
  return out;
}

// An entry is compared with the held messages and with the entries before it, so the first of
// several equal ones survives. The floor is tested last, so a held message below it does not count
// as left out. With a floor of 100, a held 120 is dropped, a new 100 stays, and a new 90 is
// dropped and makes the result true.
template <class Kind>
bool CMessageSubject<Kind>::DropHeld(std::list<T>& list, bool floor) const {
  bool below = false;
  for (auto it = list.begin(); it != list.end();) {
    const T& m = *it;
    const auto same = [&m](const T& other) { return usercenter::SameMessage(other, m); };
    bool drop = std::any_of(messages_.begin(), messages_.end(), same) || std::any_of(list.begin(), it, same);
    if (!drop && floor && floorSet_ && m.timestamp < floor_) drop = below = true;
    it = drop ? list.erase(it) : std::next(it);
  }
  return below;
}

// Once set, the floor only goes down: at 800, a page seen to 900 leaves it and one seen to 0 opens
// it fully. The cap matters for the first page: with a clock of 1000, a lowest time of 5000 sets
// 1300, so that a wrong future time does not shut out real messages.
template <class Kind>
void CMessageSubject<Kind>::Seen(uint64_t lowest) {
  lowest = std::min(lowest, TimeBound());
  floor_ = floorSet_ ? std::min(floor_, lowest) : lowest;
  floorSet_ = true;
}

template <class Kind>
void CMessageSubject<Kind>::FetchNewest(int count, bool initial) {
  unsigned long number = 0;
  {
    std::lock_guard<std::mutex> lock(fetchLock_);
    // Takes over the debt of a failed fetch: 20 owed as unread and a call for 5 as initial become
    // one fetch of 20 as unread.
    if (owed_) {
      count = std::max(count, owedCount_);
      initial = initial && owedInitial_;
      owed_ = false;
    }
    // FetchMissing ends here when nothing is owed. This comes before the merge below, so a fetch
    // still under way is not replaced by an idle call.
    if (count <= 0) return;
    // A fetch still under way is given up by this one (its failure is not
    // tried again): this one asks for what it asked for too.
    if (underWay_) {
      count = std::max(count, underWayCount_);
      initial = initial && underWayInitial_;
    }
    underWay_ = true;
    underWayCount_ = count;
    underWayInitial_ = initial;
    // Raising the number makes the outcome of an older fetch and any waiting retry void; both
    // compare their own number with it.
    number = ++fetch_;
  }
  base::LifelinePtr life = life_;
  GetAsyn(
      Kind::ListUrl(0, count),
      [this, life, number, count, initial](bool ok, const char* data, unsigned long long size) {
        // OnNewest runs first, as the argument, so messages of an overtaken fetch are still
        // stored; only its success or failure is ignored by Fetched.
        life->Run([&] { Fetched(number, count, initial, OnNewest(ok, data, size, count, initial)); });
      },
      CUserRequestBuilder::Params(), kNewestTimeoutSeconds);
}

template <class Kind>
void CMessageSubject<Kind>::FetchMissing() {
  // 0 and true are neutral in the merge, so the owed count and flag come through unchanged.
  FetchNewest(0, true);
}

template <class Kind>
void CMessageSubject<Kind>::Fetched(unsigned long number, int count, bool initial, bool landed) {
  std::chrono::milliseconds pause;
  {
    std::lock_guard<std::mutex> lock(fetchLock_);
    if (number != fetch_) return;  // a newer fetch covers this one
    underWay_ = false;
    if (landed) {
      pause_ = std::chrono::milliseconds(0);
      return;
    }
    // The debt is recorded before the pause begins, so a call to FetchNewest or FetchMissing
    // meanwhile can take it over.
    owed_ = true;
    owedCount_ = count;
    owedInitial_ = initial;
    // Failures in a row wait 1, 2, 4, 8, 16 and then 30 seconds; a fetch that lands sets the pause
    // back to 0.
    pause_ = pause_.count() == 0 ? kFirstFetchRetry : std::min(pause_ * 2, kLongestFetchRetry);
    pause = pause_;
  }
  WriteProgramLogNoMask(Kind::kAgain, static_cast<int>(pause.count()));
  base::LifelinePtr life = life_;
  base::TaskManagerInstance().AddDelayedTask(base::ScaledMs(pause.count()), [this, life, number] {
    life->Run([&] {
      {
        std::lock_guard<std::mutex> lock(fetchLock_);
        if (number != fetch_) return;
      }
      // If another fetch takes the debt after the check above, this call finds nothing owed and
      // returns.
      FetchNewest(0, true);
    });
  });
}

template <class Kind>
bool CMessageSubject<Kind>::OnNewest(bool ok, const char* data, unsigned long long size, int count, bool initial) {
  const reply::Reply answer = reply::Read(ok, data, size, {Kind::kFetchFailed, Kind::kResponseError, Kind::kParseError},
                                          reply::EmptyBody::Unreadable);
  // False leads to a retry. A good reply without messages counts as landed.
  if (!answer.ok()) return false;
  const QJsonArray array = answer.root.value(QStringLiteral("data")).toArray();
  std::list<T> fresh = Filter(array);
  bool below;
  {
    std::lock_guard<std::mutex> lock(messageLock_);
    // This first pass spares Complete the work for messages already held.
    below = DropHeld(fresh, true);
  }
  const uint64_t bound = TimeBound();
  for (T& m : fresh) {
    // Such a message is only logged and still shown; the bound limits the floor, not the list.
    if (m.timestamp > bound)
      WriteProgramLogNoMask(Kind::kBeyond, static_cast<unsigned long long>(m.timestamp),
                            static_cast<unsigned long long>(bound - usercenter::kTimestampMarginSeconds));
    Kind::Complete(m);
  }
  {
    // Another fetch may have put the same messages in front meanwhile.
    std::lock_guard<std::mutex> lock(messageLock_);
    // The earlier result is kept, because the first pass already removed what lay below the floor
    // and this one cannot see it again.
    below = DropHeld(fresh, true) || below;
    messages_.insert(messages_.begin(), fresh.begin(), fresh.end());
    // The page shows the list down to its oldest time, or whole when it is
    // shorter than asked; unless what lay below the floor was left out.
    if (!below) {
      // Asked for 10, a page of 7 shows the whole list and gives 0; a page of 10 gives its oldest
      // time. Lowering the floor past messages just left out would let a later fetch put them in
      // front, out of order.
      const uint64_t lowest = array.size() < count ? 0 : LowestTime(array);
      if (lowest != ~0ull) Seen(lowest);
    }
  }
  // messageLock_ is released by now, so an observer may call Held from its update.
  if (!fresh.empty()) {
    Notify(fresh, initial);
  } else if (initial && !array.isEmpty()) {
    // The newest page held only filtered messages: load older ones instead.
    Refresh();
  }
  return true;
}

template <class Kind>
void CMessageSubject<Kind>::Refresh() {
  base::LifelinePtr life = life_;
  base::TaskManagerInstance().AddTask([this, life] { life->Run([&] { RefreshTask(); }); });
}

template <class Kind>
void CMessageSubject<Kind>::RefreshTask() {
  uint64_t cursor = ~0ull;
  {
    // The server lists what is older than the cursor: one past the oldest
    // held second, so that the messages sharing it come too.
    std::lock_guard<std::mutex> lock(messageLock_);
    for (const T& m : messages_) cursor = std::min(cursor, m.timestamp);
    // With 700 as the oldest held time the cursor is 701, and DropHeld removes the repeats. The
    // test keeps ~0 from wrapping to 0, which asks for the newest page.
    if (!messages_.empty() && cursor != ~0ull) ++cursor;
  }
  std::list<T> page;
  uint64_t lowest = ~0ull;  // the oldest time the pages listed; 0: the list's end
  for (int pages = 0; pages < usercenter::kMaxRefreshPages; ++pages) {
    std::vector<char> body;
    QJsonObject root;
    // A failed page ends the walk; what earlier pages showed still counts for the floor.
    if (!GetSync(Kind::ListUrl(cursor, kPageSize), body, CUserRequestBuilder::Params(), kPageTimeoutSeconds) ||
        !ParsePage(body, &root))
      break;
    const QJsonArray data = root.value(QStringLiteral("data")).toArray();
    // Filtered messages count here too: the floor records what was listed, not what was kept.
    lowest = std::min(lowest, data.size() < kPageSize ? 0 : LowestTime(data));
    bool moved = false;
    if (!data.isEmpty()) {
      const uint64_t from = cursor;
      const usercenter::CursorStep step = usercenter::StepCursor(data.last().toObject(), &cursor);
      moved = step == usercenter::CursorStep::Moved;
      // Where the next page would start is unknown: what this one brings is
      // kept, and the walk ends.
      if (step == usercenter::CursorStep::Unreadable)
        WriteProgramLogNoMask(Kind::kUnreadableTime, static_cast<unsigned long long>(from));
    }
    std::list<T> older = Filter(data);
    {
      std::lock_guard<std::mutex> lock(messageLock_);
      // No floor here, since older pages are meant to bring what lies below it.
      DropHeld(older, false);
    }
    page.splice(page.end(), older);
    // A page that does not move the cursor would come back the same.
    if (!page.empty() || data.isEmpty() || !moved) break;
  }
  for (T& m : page) Kind::Complete(m);
  {
    std::lock_guard<std::mutex> lock(messageLock_);
    // A newest fetch may have inserted some of these while they were completed.
    DropHeld(page, false);
    messages_.insert(messages_.end(), page.begin(), page.end());
    if (lowest != ~0ull) Seen(lowest);
  }
  // Observers are told even when the page is empty or the fetch failed, so each refresh ends in an
  // update.
  Notify(page, true);
}

// The member bodies are in this source file, so each kind needs its instantiation here to link
// elsewhere.
template class CMessageSubject<usercenter::SystemKind>;
template class CMessageSubject<usercenter::CommentKind>;
