// Minute-line replies: the past days of a history reply stored into the day
// cache (twice, as two requests store them) and looked up, and the today
// reply.  The cache must stay in strict date order whatever the server sends.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FuzzInput.h"
#include "MLineRules.h"

namespace {

QJsonObject Root(const std::string& body) {
  return QJsonDocument::fromJson(QByteArray(body.data(), static_cast<int>(body.size()))).object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int asked = data[0] % 16;
  const std::vector<std::string> parts = fuzz::SplitParts(data + 1, size - 1, 3);
  std::list<MLineDay> cache;
  stock::StoreMLineDays(cache, stock::ParseHistoryMLines(Root(parts[0]), asked));
  if (parts.size() > 2) stock::StoreMLineDays(cache, stock::ParseHistoryMLines(Root(parts[2]), asked));
  const MLineDay* previous = nullptr;
  for (const MLineDay& day : cache) {
    if (previous && !(previous->date < day.date)) __builtin_trap();
    previous = &day;
  }
  if (!cache.empty()) stock::LookUpMLineDays(cache, cache.back().date + 1, asked);
  if (parts.size() > 1) stock::ParseTodayMLines(Root(parts[1]));
  return 0;
}
