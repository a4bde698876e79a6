#pragma once
// The day a market view shows when it follows the latest traded day (the
// day before until today's session opens): the view moves on with it when
// the next session opens, unless another day was picked meanwhile.  Days
// are yyyymmdd numbers; 0 is none.
#include <functional>

#include "marketviews/Export.h"

namespace stock {

class CHARVELLA_EXPORT TradedDayFollower {
 public:
  explicit TradedDayFollower(std::function<int()> latest_traded_day);

  // The latest traded day, which the view shows from now on.
  int Restart();
  // The day to move on to: the latest traded day when it is newer than the
  // one followed and the view still shows that one; else 0.  A picked day
  // stays, also when the session after it opens.
  int Next(int shown);
  int Followed() const { return followed_; }

 private:
  std::function<int()> latest_;
  int followed_ = 0;
};

}  // namespace stock
