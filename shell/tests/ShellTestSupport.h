#pragma once
// What the shell's GUI tests share: the GUI-thread hand-off, stand-in
// services that answer when the test says so, and the program log's text.
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "newscenter/TelegraphTypes.h"
#include "stockmarket/IndexMarket.h"
#include "usercenter/UserCollection.h"

class QScrollBar;
class QStringList;

namespace shelltest {

// Binds the main-thread managers to a mover on the test's thread (once).
void InitGuiThread();
// Runs posted closures and events until `condition` holds (5 s at most).
bool WaitGui(const std::function<bool()>& condition);
// Moves `bar` by `step` (down when positive) until it reaches its end (top
// when negative), expecting after each step that `wrong`, what the view
// shows wrongly, soon comes out empty.
void ScrollCheckingEachStep(QScrollBar* bar, int step, const std::function<QStringList()>& wrong);
// Moves `bar` down by `step` to its end, letting the event loop run after
// each step as a user's scroll would, and expects its range never to shrink:
// rows made on the way may grow taller than their guess, never shorter.
void ScrollDownRangeNeverShrinks(QScrollBar* bar, int step);
// Opens the program log in the test's home; Log() reads it back.
void OpenLog();
std::wstring Log();
// Waits until the log (written by a flusher thread) holds `text`.
bool LogHas(const std::wstring& text);
void CloseLog();
// The client's skin as text (empty when the resource is missing).
QString ClientSkin();

class FakePublisher : public ITelegraphPublisher {
 public:
  void Subscribe(FlashSubscriber* subscriber) override { subscribers.push_back(subscriber); }
  void Unsubscribe(FlashSubscriber* subscriber) override { subscribers.remove(subscriber); }
  void Refresh() override { ++refreshes; }
  void RequestEarlierTelegraph(uint64_t last_time, const TelegraphPageCallback& callback) override {
    requests.push_back(last_time);
    pending = callback;
  }
  // Answers the last request for earlier flashes from another thread.
  void AnswerEarlier(std::list<TelegraphItem> items);

  std::list<FlashSubscriber*> subscribers;
  std::vector<uint64_t> requests;
  TelegraphPageCallback pending;
  int refreshes = 0;
};

class FakeCollection : public IUserCollection {
 public:
  void GetList(unsigned long, unsigned long long,
               const boost::function<void(AccessError, std::vector<CollectionItem>)>&) override {}
  void Add(unsigned long id, const boost::function<void(AccessError)>& done) override {
    calls.push_back("add " + std::to_string(id));
    pending = done;
  }
  void Remove(unsigned long id, const boost::function<void(AccessError)>& done) override {
    calls.push_back("remove " + std::to_string(id));
    pending = done;
  }
  // Answers the last call with `code` from another thread.
  void Answer(int code);

  std::vector<std::string> calls;
  boost::function<void(AccessError)> pending;
};

class FakeIndexMarket : public IIndexMarket {
 public:
  // From another thread, as the subject's worker does.
  void Deliver(const IndexMarketSummaries& list);
  int fetches = 0;

 protected:
  void Fetch() override { ++fetches; }
};

// An index's summary as the subject gives it.
IndexMarketSummary Summary(const wchar_t* code, const wchar_t* name, double last, double change, int mask = 0);

// A flash at `seconds` (China time) with its id and text.
TelegraphItem Flash(int id, uint64_t seconds, const std::wstring& content = L"flash");
// `count` flashes a minute apart back from `newest`, ids from `firstId` up,
// with texts of every kind a row wraps: short, long Chinese, long words,
// links and shown tags, empty.
std::list<TelegraphItem> VariedFlashes(int count, int firstId, uint64_t newest);
// Seconds since 1970 of a China-time date and clock time.
uint64_t China(int year, int month, int day, int hour, int minute);

// The client's server clock stands still at `seconds` while it lives.
class ServerClockAt {
 public:
  explicit ServerClockAt(uint64_t seconds);
  ~ServerClockAt();
  ServerClockAt(const ServerClockAt&) = delete;
  ServerClockAt& operator=(const ServerClockAt&) = delete;
};

}  // namespace shelltest
