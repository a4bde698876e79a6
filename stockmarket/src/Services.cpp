#include "Services.h"

#include <map>
#include <mutex>
#include <vector>

namespace stock {
namespace {

struct Slot {
  std::mutex mutex;
  void* object = nullptr;
  Destroy destroy = nullptr;
  Destroy quiesce = nullptr;
};

Slot* Slots() {
  static Slot* table = new Slot[static_cast<int>(ServiceSlot::Count)];  // outlives late threads
  return table;
}

struct Instance {
  void* object = nullptr;
  Destroy destroy = nullptr;
  Destroy quiesce = nullptr;
};

struct Rankings {
  std::mutex mutex;
  std::map<int, Instance> maps[static_cast<int>(RankingMap::Count)];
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

void* AcquireService(ServiceSlot which, const std::function<void*()>& create, Destroy destroy, Destroy quiesce) {
  Slot& slot = Slots()[static_cast<int>(which)];
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.object) {
    slot.object = create();
    slot.destroy = slot.object ? destroy : nullptr;
    slot.quiesce = slot.object ? quiesce : nullptr;
  }
  return slot.object;
}

void* AcquireRanking(RankingMap map, int type, const std::function<void*()>& create, Destroy destroy,
                     Destroy quiesce) {
  Rankings& table = RankingTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto& instances = table.maps[static_cast<int>(map)];
  auto it = instances.find(type);
  if (it != instances.end()) return it->second.object;
  void* object = create();
  if (object) instances.emplace(type, Instance{object, destroy, quiesce});
  return object;
}

void DestroyServices() {
  // Every polling subject stops and ends its replies before any service goes:
  // a late reply would otherwise reach the reference data after its deletion.
  for (int i = 0; i < static_cast<int>(ServiceSlot::Count); ++i) {
    Slot& slot = Slots()[i];
    void* object = nullptr;
    Destroy quiesce = nullptr;
    {
      std::lock_guard<std::mutex> lock(slot.mutex);
      object = slot.object;
      quiesce = slot.quiesce;
    }
    if (object && quiesce) quiesce(object);
  }
  {
    std::vector<Instance> running;
    {
      std::lock_guard<std::mutex> lock(RankingTable().mutex);
      for (const auto& instances : RankingTable().maps) {
        for (const auto& entry : instances) running.push_back(entry.second);
      }
    }
    for (const Instance& instance : running) {
      if (instance.quiesce) instance.quiesce(instance.object);
    }
  }
  for (int i = 0; i < static_cast<int>(ServiceSlot::Count); ++i) {
    Slot& slot = Slots()[i];
    void* object = nullptr;
    Destroy destroy = nullptr;
    {
      std::lock_guard<std::mutex> lock(slot.mutex);
      std::swap(object, slot.object);
      std::swap(destroy, slot.destroy);
      slot.quiesce = nullptr;
    }
    if (object) destroy(object);
  }
  Rankings& table = RankingTable();
  for (int m = 0; m < static_cast<int>(RankingMap::Count); ++m) {
    std::map<int, Instance> instances;
    {
      std::lock_guard<std::mutex> lock(table.mutex);
      instances.swap(table.maps[m]);
    }
    for (auto& entry : instances) entry.second.destroy(entry.second.object);
  }
}

}  // namespace stock
