# Rules of the K-line and minute-line subjects and the package index (no network).
quorvane_add_test(market_kline_rules_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KLineRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MLineRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KLinePackageIndexTest.cpp
  LIBS Merrowin_internal ZLIB::ZLIB
  ALSO_ENV TZ=Asia/Shanghai)

# Reference data against the local service; Init's 10 s limit becomes 4 s,
# well before a request's own 8 s timeout, and the timing cases' bounds keep
# seconds of room on a loaded machine.
quorvane_add_test(market_reference_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StockCommonTest.cpp
  LIBS Merrowin_internal
  ENV QUORVANE_TIME_SCALE=0.4
  ALSO_ENV TZ=Asia/Shanghai)
add_dependencies(market_reference_tests quorvane-localservice)

# The K-line subject against the local service's packages.
quorvane_add_test(market_kline_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StockKLineTest.cpp
  LIBS Merrowin_internal
  ALSO_ENV TZ=Asia/Shanghai)
add_dependencies(market_kline_tests quorvane-localservice)

# The minute-line subject against the local service.
quorvane_add_test(market_mline_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StockMLineTest.cpp
  LIBS Merrowin_internal
  ALSO_ENV TZ=Asia/Shanghai)
add_dependencies(market_mline_tests quorvane-localservice)

# The readers of the reference data (no network).
quorvane_add_test(market_reference_reader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReferenceReadersTest.cpp
  LIBS Merrowin_internal)
