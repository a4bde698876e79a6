// The local service of the quote tests.
#include "MarketTestSupport.h"

static ::testing::Environment* const quote_service_env =
    ::testing::AddGlobalTestEnvironment(new markettest::ServiceEnvironment);
