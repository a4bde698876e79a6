# Tests of the market service frame: polling subjects, the service table and
# the request URLs.
set(market_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)

# 3 s poll intervals become 30 ms.
quorvane_add_test(market_subject_tests
  SOURCES ${market_test_dir}/TimerSubjectTest.cpp
  LIBS Merrowin_internal
  ENV QUORVANE_TIME_SCALE=0.01
  ALSO_ENV TZ=Asia/Shanghai)

quorvane_add_test(market_request_tests
  SOURCES ${market_test_dir}/MarketUrlsTest.cpp ${market_test_dir}/ServicesTest.cpp
  LIBS Merrowin_internal
  ENV QUORVANE_API_HOST=http://127.0.0.1:9 QUORVANE_STATIC_HOST=http://127.0.0.1:7/static
      QUORVANE_QUERY_HOST=http://127.0.0.1:6)

quorvane_add_test(market_current_stock_tests
  SOURCES ${market_test_dir}/CurrentStockTest.cpp
  LIBS Merrowin_internal)

# Against the local service; 3 s poll intervals become 30 ms.
quorvane_add_test(market_service_tests
  SOURCES ${market_test_dir}/IndexMarketTest.cpp ${market_test_dir}/MarketWorldTest.cpp
  LIBS Merrowin_internal
  ENV QUORVANE_TIME_SCALE=0.01
  ALSO_ENV TZ=Asia/Shanghai)
add_dependencies(market_service_tests quorvane-localservice)
