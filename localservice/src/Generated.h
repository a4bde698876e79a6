#pragma once
// Helpers of the generated data that several modules share: a stable hash of
// the seed and parts (random access to generated values) and China-time days.
#include <cstdint>
#include <string>

#include <QDate>

#include "Service.h"

namespace localservice {

constexpr int64_t kDay = 86400;
constexpr int64_t kChinaOffset = 8 * 3600;

// FNV-1a over the seed and the parts: stable random access to generated data.
struct Hash {
  uint64_t h = 1469598103934665603ull;
  Hash& Add(const std::string& s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 1099511628211ull;
    }
    h ^= 0xff;
    h *= 1099511628211ull;
    return *this;
  }
  Hash& Add(int64_t v) { return Add(std::to_string(v)); }
  uint64_t Mod(uint64_t m) const { return m ? (h ^ (h >> 29)) % m : 0; }
  // A value in [0, 1).
  double Unit() const { return static_cast<double>(Mod(1000000007ull)) / 1000000007.0; }
};

inline Hash H(const Service& s, const std::string& salt) {
  Hash h;
  h.Add(static_cast<int64_t>(s.Seed())).Add(salt);
  return h;
}

// Whole decimal text, else `fallback`.
inline int64_t ToInt(const std::string& text, int64_t fallback) {
  try {
    std::size_t used = 0;
    const long long v = std::stoll(text, &used, 10);
    return used == text.size() ? v : fallback;
  } catch (...) {
    return fallback;
  }
}

// yyyymmdd of a China-time day.
inline int64_t DateNumber(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }
inline QDate ChinaDate(int64_t t) {
  return QDate(1970, 1, 1).addDays((t >= -kChinaOffset ? t + kChinaOffset : t + kChinaOffset - kDay + 1) / kDay);
}
// Seconds since 1970 of a China-time day at hh:mm:ss.
inline int64_t ChinaTime(const QDate& d, int hour, int minute, int second) {
  return QDate(1970, 1, 1).daysTo(d) * kDay - kChinaOffset + hour * 3600 + minute * 60 + second;
}

}  // namespace localservice
