#pragma once
// Drivers that exercise the service libraries from inside the client process.
// Nothing in the client calls them; the drivers program (DriversMain.cpp)
// does.  Call them on the GUI thread once the services are up.
namespace test {

void TestBase();
void TestNewsCenter();
// Lets go of what TestNewsCenter made; call before the services go down.
void ReleaseNewsDrivers();
void TestStockMarket();
// Deletes the stock-market, stock-ranking, both minute-line, K-line,
// unusual-event, strength-rating and market-state observers of the last
// TestStockMarket; the others stay attached.
void ReleaseTestStockMarket();
// Signs in with the test account of QUORVANE_TEST_ACCOUNT and
// QUORVANE_TEST_PASSWORD; without both it does nothing.
void TestUserCenter();

// How many of TestStockMarket's observer pointers are set (for the drivers
// program's report).
int MarketObserversHeld();

}  // namespace test
