/*
 * Reports usage events to the statistics service as signed GET requests. Init starts one worker
 * thread, which sends a start event and the screen's size, then a keep-alive at intervals until it
 * is interrupted. The Report overloads all end in the one that takes a parameter map, which has
 * UrlHelper sign the URL and sends it asynchronously. Dispose stops the worker and sends the exit
 * event itself, synchronously, with the time used since Init.
 */
#include "qtservices/StatisticsManager.h"

#include <chrono>

#include <QGuiApplication>
#include <QScreen>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "common/Singleton.h"
#include "common/Strings.h"
#include "network/Http.h"
#include "qtservices/UrlHelper.h"

namespace {

// 20 minutes, before ScaledMs is applied.
constexpr long long kKeepAliveMs = 1200000;
constexpr unsigned int kExitReportSeconds = 1;
// Formatted events are built in 260 bytes: at most 259 characters.
constexpr size_t kMaxEvent = 259;

// Wall-clock time since the Unix epoch in units of 100 ns, so one second is 10000000.
int64_t Now100ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
             .count() /
         100;
}

// `format` with its first `conversion` ("%s" or "%d") replaced by `value`
// and "%%" read as "%"; nothing else in the format is interpreted.
std::string Fill(const std::string& format, const char* conversion, const std::string& value) {
  // The value is appended without being scanned again, so a % inside it stays as it is. With "%s"
  // and the value 7, "a%%b=%s&c=%s" becomes "a%b=7&c=%s": the second conversion is left alone.
  std::string out;
  bool filled = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (!filled && format[i + 1] == conversion[1]) {
        out += value;
        filled = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  if (out.size() > kMaxEvent) out.resize(kMaxEvent);
  return out;
}

// Used for the log lines only; the request carries the original bytes.
std::wstring Local(const std::string& text) { return common::s2ws(text, common::kCodePageAnsi); }

}  // namespace

StatisticsManager::StatisticsManager() = default;

// Covers an owner that never called Dispose: the worker uses this object, so it must have ended
// before the members go. No exit event is sent from here.
StatisticsManager::~StatisticsManager() {
  if (worker_.joinable()) {
    worker_.interrupt();
    worker_.join();
  }
}

bool StatisticsManager::Init() {
  if (worker_.joinable()) return true;  // already running: one worker only
  start_time_ = Now100ns();
  // The screen is read here, on the caller's (GUI) thread, not by the worker.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      screen_width_ = screen->size().width();
      screen_height_ = screen->size().height();
    }
  }
  // Started last, so the worker sees the start time and screen size already written and needs no
  // lock for them.
  worker_ = boost::thread([this] { WorkFunc(); });
  return worker_.joinable();
}

void StatisticsManager::Dispose() {
  // Whole seconds, rounded down: 95.7 seconds of use are reported as 95. Without an Init the start
  // time is 0 and so is the duration.
  const int64_t used = start_time_ ? (Now100ns() - start_time_) / 10000000 : 0;
  // Interrupted before the exit report and joined after it, so the worker can wind down while the
  // request runs.
  worker_.interrupt();
  // Sent here and now, with a short limit: Dispose runs inside the program's
  // shut-down budget, after which no task is waited for.
  const std::wstring url = pattern::CSingleton<UrlHelper>::GetInstance()->GetSigniture(
      L"/pc/statistics", std::map<std::string, std::string>{{"ep", "exit"}, {"useduration", std::to_string(used)}});
  std::vector<char> body;
  GetSync(url, body, std::map<std::string, std::string>(), kExitReportSeconds);
  if (worker_.joinable()) worker_.join();
}

void StatisticsManager::WorkFunc() {
  try {
    boost::this_thread::interruption_point();
    Report(std::string("start"));
    ReportEventWithValue("resolution", std::to_string(screen_width_) + "X" + std::to_string(screen_height_));
    for (;;) {
      boost::this_thread::interruption_point();
      // An interruption point in itself: interrupt() wakes the sleep at once, so Dispose need not
      // sit out the interval.
      boost::this_thread::sleep_for(boost::chrono::milliseconds(base::ScaledMs(kKeepAliveMs).count()));
      Report(std::string("hi"));
    }
  } catch (const boost::thread_interrupted&) {
  }
}

void StatisticsManager::Report(const std::string& event) {
  WriteProgramLogNoMask(L"statistics::Report event = %s", Local(event).c_str());
  Report(std::map<std::string, std::string>{{"ep", event}});
}

void StatisticsManager::Report(const std::string& format, const std::string& value) {
  Report(Fill(format, "%s", value));
}

void StatisticsManager::Report(const std::string& format, int value) {
  Report(Fill(format, "%d", std::to_string(value)));
}

// Here the event is the parameter's name, not the value of "ep": a screen of 1920 by 1080 goes out
// as resolution=1920X1080.
void StatisticsManager::ReportEventWithValue(const std::string& event, const std::string& value) {
  WriteProgramLogNoMask(L"statistics::Report event = %s, value = %s", event.empty() ? L"null" : Local(event).c_str(),
                        value.empty() ? L"null" : Local(value).c_str());
  Report(std::map<std::string, std::string>{{event, value}});
}

void StatisticsManager::Report(const std::map<std::string, std::string>& params) {
  const std::wstring url = pattern::CSingleton<UrlHelper>::GetInstance()->GetSigniture(L"/pc/statistics", params);
  // The callback is empty, so a failed report is not noticed or repeated here.
  GetAsyn(url, HttpResponseCallback(), std::map<std::string, std::string>(), 30);
}
