#pragma once
// One local service and one market data service for a test program, at a
// fixed "now": the market's factories give nothing once it is torn down, so
// that happens last.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/TimeUtils.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/LocalService.h"

namespace charvellatest {

// Friday 2024-01-05, 10:00 China time: 31 minutes of the session have passed.
constexpr int64_t kFriday10 = 1704420000;

class MarketServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    service_.reset(new testsupport::LocalService({"--now=" + std::to_string(kFriday10)}));
    ASSERT_TRUE(service_->Running());
    service_->ApplyToEnvironment();
    common::SyncServerTime(kFriday10);
  }
  void TearDown() override {
    DestroyStockMarket();
    service_.reset();
  }

 private:
  std::unique_ptr<testsupport::LocalService> service_;
};

}  // namespace charvellatest
