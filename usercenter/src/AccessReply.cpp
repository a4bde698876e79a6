#include "AccessReply.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "network/Http.h"

namespace usercenter {

const wchar_t* const kNetworkErrorText = L"网络链接错误，请检查您的网络设置！";
const wchar_t* const kServerErrorText = L"连接服务器失败，请稍后重试！";

AccessError AccessErrorOf(const reply::Reply& answer) {
  AccessError error;
  switch (answer.status) {
    case reply::Status::Ok:
      error.code = 0;
      error.message.clear();
      break;
    case reply::Status::Refused:
      error.code = answer.code;
      error.message = answer.code == -1 ? kNetworkErrorText : answer.errmsg;
      if (error.message.empty()) error.message = kServerErrorText;
      break;
    case reply::Status::TransportFailed:
      error.code = -1;
      error.message = kNetworkErrorText;
      break;
    default:
      error.code = -1;
      error.message = kServerErrorText;
      break;
  }
  return error;
}

void ParseAccessError(AccessError& error, const QJsonDocument& document) {
  error = AccessErrorOf(reply::Judge(document.object()));
}

bool PauseUnlessEnding(long long ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + base::ScaledMs(ms);
  for (;;) {
    if (network::TransfersAborted()) return false;
    const Clock::time_point now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(20)));
  }
}

}  // namespace usercenter
