/*
 * Remembers one traded day; when the latest day differs, Next moves on to it and returns it only
 * to a view still showing the remembered day, otherwise 0.
 */
#include "marketviews/TradedDayFollower.h"

#include <utility>

namespace stock {

TradedDayFollower::TradedDayFollower(std::function<int()> latest_traded_day)
    : latest_(std::move(latest_traded_day)) {}

int TradedDayFollower::Restart() {
  followed_ = latest_ ? latest_() : 0;
  return followed_;
}

int TradedDayFollower::Next(int shown) {
  if (followed_ == 0 || !latest_) return 0;  // not started
  const int latest = latest_();
  if (latest == followed_) return 0;
  const bool follow = shown == followed_;
  followed_ = latest;
  return follow ? latest : 0;
}

}  // namespace stock
