#pragma once

// Usage statistics: "start" and "resolution" when Init runs, "hi" every 20
// minutes, "exit" with the time of use at Dispose, and named events of other
// programs.  Each report is one signed asynchronous GET of /pc/statistics
// whose answer is ignored ("exit" is sent synchronously).  Reached as pattern::CSingleton<StatisticsManager>::GetInstance().
#include <cstdint>
#include <map>
#include <string>

#include <boost/thread/thread.hpp>

#include "qtservices/Export.h"

class LUMISK_EXPORT StatisticsManager {
 public:
  StatisticsManager();
  ~StatisticsManager();

  // Takes the start time and starts the worker; true when it runs.
  bool Init();
  // Sends "exit" with the whole seconds since Init (synchronously, at most
  // one second) and stops the worker.
  void Dispose();

  // ep = event
  static void Report(const std::string& event);
  // ep = format with `value` in place of its "%s" / "%d"
  LUMISK_NO_EXPORT static void Report(const std::string& format, const std::string& value);
  LUMISK_NO_EXPORT static void Report(const std::string& format, int value);
  // event = value (no ep)
  static void ReportEventWithValue(const std::string& event, const std::string& value);

 private:
  static void Report(const std::map<std::string, std::string>& params);
  void WorkFunc();

  boost::thread worker_;
  int64_t start_time_ = 0;  // 100-nanosecond units of the system clock
  int screen_width_ = 0;
  int screen_height_ = 0;
};
