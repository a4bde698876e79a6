#pragma once
// The local service's market: three main indexes and a few more, a few hundred
// A shares over the main boards, the SME board and the growth board, industry
// and concept plates with members, and a trading calendar.  Everything follows
// from the seed and the service clock: a quote moves during the trading
// phases (China time, the client's session rules) and stays still outside them.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QDate>
#include <QJsonObject>

#include "Service.h"

namespace localservice {
namespace market {

// A trading day's length in seconds (two sessions of two hours).
constexpr int kSessionSeconds = 4 * 3600;

struct Instrument {
  enum Kind { kIndex, kStock, kPlate };
  Kind kind = kStock;
  std::string code;     // sh600000, sz399001, BK0401
  std::string name;     // UTF-8
  std::string pinyin;   // initials of the name
  std::string board;    // stocks: "MB", "SME" or "GEM"
  int plate_type = 0;   // plates: 1 industry, 3 concept (the server's "t")
  double base = 0;      // price level
  double shares = 0;    // tradable shares (stocks)
  double total_shares = 0;
  std::vector<int> members;  // indexes and plates: positions in Stocks()
  uint64_t salt = 0;
};

// Where a moment stands: the trading day whose figures show and how many
// seconds of its four-hour session have passed (0 .. 14400).
struct SessionPoint {
  QDate day;
  int second = 0;
};

class World {
 public:
  explicit World(const Service& service);

  const std::vector<Instrument>& Indexes() const { return indexes_; }
  const std::vector<Instrument>& Stocks() const { return stocks_; }
  const std::vector<Instrument>& Plates() const { return plates_; }
  const Instrument* Find(const std::string& code) const;

  // Calendar: weekends and the listed holidays of each year.
  bool IsTradingDay(const QDate& day) const;
  QDate PreviousTradingDay(const QDate& day) const;
  std::vector<int64_t> Holidays(int year) const;
  void SetHolidays(int year, const std::vector<int64_t>& dates);

  SessionPoint SessionAt(int64_t now) const;
  double CloseOn(const Instrument& item, const QDate& day) const;
  double PriceAt(const Instrument& item, const QDate& day, int second) const;
  // The quote object of the market replies at the service moment `now`.
  QJsonObject Quote(const Instrument& item, int64_t now) const;
  // The stocks of a segment word ("cn_a", "sh_a", "sz_a", "gem", "sme");
  // `known` false for any other word.
  std::vector<const Instrument*> Segment(const std::string& word, bool* known) const;

 private:
  double ChangeOf(const Instrument& item, const SessionPoint& point) const;

  std::vector<Instrument> indexes_;
  std::vector<Instrument> stocks_;
  std::vector<Instrument> plates_;
  std::map<std::string, const Instrument*> by_code_;
  mutable std::mutex calendar_mutex_;
  std::map<int, std::vector<int64_t>> holidays_;
};

// The one world of a service, shared by the modules that draw from it (the
// quotes here, the K-lines and minute lines of kline/).
std::shared_ptr<World> SharedWorld(const Service& service);

}  // namespace market
}  // namespace localservice
