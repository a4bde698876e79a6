#include "UserSection.h"

#include <mutex>

#include "usercenter/UserCenter.h"

namespace settings {
namespace {

std::mutex g_mutex;
std::function<uint32_t()> g_source;

uint32_t UserCentreUid() { return GetUserCenter()->GetUid(); }

}  // namespace

std::wstring UserSection() {
  std::function<uint32_t()> source;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    source = g_source;
  }
  return std::to_wstring(source ? source() : UserCentreUid());
}

void SetUidSource(std::function<uint32_t()> source) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_source = std::move(source);
}

}  // namespace settings
