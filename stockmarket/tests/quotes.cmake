# Tests of the quote record, the quote subjects, the ranked lists, rankings
# and market statistics.
quorvane_add_test(market_quote_rules_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/QuoteRulesTest.cpp
  LIBS Merrowin_internal)

# Against the local service; 3 s poll intervals become 30 ms.
quorvane_add_test(market_quote_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/QuoteServiceMain.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/SingleStockMarketTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/RankedMarketTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/RankingTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/OptionalStockMarketTest.cpp
  LIBS Merrowin_internal
  ENV QUORVANE_TIME_SCALE=0.01
  ALSO_ENV TZ=Asia/Shanghai)
add_dependencies(market_quote_tests quorvane-localservice)

# Rankings' neighbours: market breadth, on-demand lists, unusual events and
# capital flows, against the local service; 3 s poll intervals become 30 ms.
quorvane_add_test(market_statistics_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/QuoteServiceMain.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/MarketBreadthTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/OnDemandMarketTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/StockFlowsTest.cpp
  LIBS Merrowin_internal
  ENV QUORVANE_TIME_SCALE=0.01
  ALSO_ENV TZ=Asia/Shanghai)
add_dependencies(market_statistics_tests quorvane-localservice)
