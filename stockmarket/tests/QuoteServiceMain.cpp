// The local service of the quote tests.
#include "MarketTestSupport.h"
#include "testsupport/TestEnvironment.h"

QUORVANE_TEST_ENVIRONMENT(new markettest::ServiceEnvironment);
