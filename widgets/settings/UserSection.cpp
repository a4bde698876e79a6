/*
 * Names the current user's settings table from an id function that can be replaced; with none set
 * the name is "0".
 */
#include "widgets/settings/UserSection.h"

#include <mutex>

namespace settings {
namespace {

std::mutex g_mutex;
std::function<uint32_t()> g_source;

}  // namespace

std::wstring UserSection() {
  std::function<uint32_t()> source;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Copied under the lock and called after it, so a source may itself call SetUidSource without
    // a deadlock.
    source = g_source;
  }
  return std::to_wstring(source ? source() : 0u);
}

void SetUidSource(std::function<uint32_t()> source) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_source = std::move(source);
}

}  // namespace settings
