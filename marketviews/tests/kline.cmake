# The K-line page and the market monitor: unusual-event marks and plot, the
# page widget, on fake subjects and the settings store of each test's own home.
quorvane_add_test(charvella_kline_page_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kline/UnusualEventTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/kline/KLinePageTest.cpp
  LIBS Charvella_internal Qt5::Test)
target_include_directories(charvella_kline_page_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/kline ${CMAKE_CURRENT_LIST_DIR}/charts
                           ${CMAKE_CURRENT_LIST_DIR})
