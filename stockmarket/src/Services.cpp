#include "Services.h"

#include <map>
#include <mutex>

namespace stock {
namespace {

struct Slot {
  std::mutex mutex;
  void* object = nullptr;
  Destroy destroy = nullptr;
};

Slot* Slots() {
  static Slot* table = new Slot[static_cast<int>(ServiceSlot::Count)];  // outlives late threads
  return table;
}

struct Rankings {
  std::mutex mutex;
  std::map<int, std::pair<void*, Destroy>> maps[static_cast<int>(RankingMap::Count)];
};

Rankings& RankingTable() {
  static Rankings* table = new Rankings;
  return *table;
}

}  // namespace

RankingMap StockRankingMap(bool five_minute_change, bool pool) {
  if (pool) return five_minute_change ? RankingMap::StockPoolFiveMinute : RankingMap::StockPool;
  return five_minute_change ? RankingMap::StockFiveMinute : RankingMap::Stock;
}

RankingMap PlateRankingMap(bool pool) { return pool ? RankingMap::PlatePool : RankingMap::Plate; }

void* AcquireService(ServiceSlot which, const std::function<void*()>& create, Destroy destroy) {
  Slot& slot = Slots()[static_cast<int>(which)];
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.object) {
    slot.object = create();
    slot.destroy = slot.object ? destroy : nullptr;
  }
  return slot.object;
}

void* AcquireRanking(RankingMap map, int type, const std::function<void*()>& create, Destroy destroy) {
  Rankings& table = RankingTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto& instances = table.maps[static_cast<int>(map)];
  auto it = instances.find(type);
  if (it != instances.end()) return it->second.first;
  void* object = create();
  if (object) instances.emplace(type, std::make_pair(object, destroy));
  return object;
}

void DestroyServices() {
  for (int i = 0; i < static_cast<int>(ServiceSlot::Count); ++i) {
    Slot& slot = Slots()[i];
    void* object = nullptr;
    Destroy destroy = nullptr;
    {
      std::lock_guard<std::mutex> lock(slot.mutex);
      std::swap(object, slot.object);
      std::swap(destroy, slot.destroy);
    }
    if (object) destroy(object);
  }
  Rankings& table = RankingTable();
  for (int m = 0; m < static_cast<int>(RankingMap::Count); ++m) {
    std::map<int, std::pair<void*, Destroy>> instances;
    {
      std::lock_guard<std::mutex> lock(table.mutex);
      instances.swap(table.maps[m]);
    }
    for (auto& entry : instances) entry.second.second(entry.second.first);
  }
}

}  // namespace stock
