/*
 * Runs a periodic fetch of an article list and offers the current list to observers. The concrete
 * class joins an abstract interface with the subject template, which holds the observers and the
 * record. Requests may also be made by hand through FetchInformationEssence.
 */
#pragma once
// The information-essence articles, refreshed every 600 s on a thread of their own.
#include <list>
#include <string>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "newscenter/BaseNewsSubject.h"
#include "newscenter/Export.h"
#include "newscenter/NewsReply.h"
#include "newscenter/Observer.h"

struct InformationEssence {
  int id = 0;
  int type = 0;
  std::wstring img;
  std::wstring brief;
  std::wstring content;
  long long sort_score = 0;
  long long ctime = 0;
  std::wstring title;
  std::wstring showurl;
};

typedef IUpdate1<std::list<InformationEssence>> IInformationEssenceObserve;

class BRATHEON_EXPORT IInformationEssence : public ISubject<IUpdate1<std::list<InformationEssence>>> {
 public:
  virtual void FetchInformationEssence(unsigned long long last_time, int refresh_type, int rn) = 0;
};

class CInformationEssence
    : public IInformationEssence,
      public CBaseNewsSubject<IUpdate1<std::list<InformationEssence>>, std::list<InformationEssence>> {
 public:
  // Starts the refresh thread, whose first request goes out at once.
  CInformationEssence();
  ~CInformationEssence() override;
  // The qualified name selects the template's version; a plain Attach(observer) would call this
  // override again without end. Detach below needs the same.
  void Attach(IUpdate1<std::list<InformationEssence>>* observer) override { CBaseNewsSubject::Attach(observer); }
  void Detach(IUpdate1<std::list<InformationEssence>>* observer) override { CBaseNewsSubject::Detach(observer); }
  void FetchInformationEssence(unsigned long long last_time, int refresh_type, int rn) override;

  static constexpr long long kRefreshMs = 600000;

 private:
  void RefreshLoop();
  void OnAnswer(bool ok, const char* data, unsigned long long size);

  newscenter::LifelinePtr lifeline_;
  std::mutex stop_mutex_;
  // A wait on this signal can be cut short once stop_ is set, where a plain sleep could hold up a
  // join for nearly 600 s.
  std::condition_variable stop_signal_;
  bool stop_ = false;
  // Declared last, so the mutex, signal and flag are constructed before a started thread can use
  // them. It must be joined before destruction, because destroying a joinable std::thread
  // terminates the process.
  std::thread thread_;
};
