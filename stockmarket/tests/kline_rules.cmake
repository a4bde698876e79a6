# Rules of the K-line and minute-line subjects and the package index (no network).
quorvane_add_test(market_kline_rules_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KLineRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MLineRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KLinePackageIndexTest.cpp
  LIBS merrowin_internal ZLIB::ZLIB
  ALSO_ENV TZ=Asia/Shanghai)
