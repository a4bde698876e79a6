#pragma once
// One local service for a whole test program, with the client pointed at it:
//   QUORVANE_TEST_ENVIRONMENT(new testsupport::ServiceEnvironment);
// (testsupport/TestEnvironment.h)
#include <gtest/gtest.h>

#include <memory>

#include "testsupport/LocalService.h"

namespace testsupport {

class ServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    service_.reset(new LocalService());
    ASSERT_TRUE(service_->Running());
    service_->ApplyToEnvironment();
  }
  void TearDown() override { service_.reset(); }
  static LocalService& Service() { return *service_; }

 private:
  static inline std::unique_ptr<LocalService> service_;
};

}  // namespace testsupport
