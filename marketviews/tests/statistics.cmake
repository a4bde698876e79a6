# The panorama's statistics, margin and new-share tiles: offscreen on fake
# subjects, and on the real market data service against the local service
# at a trading minute and on a closed day.
quorvane_add_test(charvella_statistics_tiles_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/statistics/StrengthGradeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/statistics/StocksUpdownTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/statistics/MarginPurchaseTest.cpp
  LIBS Charvella_internal Qt5::Test)
target_include_directories(charvella_statistics_tiles_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/statistics)

quorvane_add_test(charvella_statistics_service_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/statistics/StatisticsServiceTest.cpp
  LIBS Charvella_internal Qt5::Test
  ALSO_ENV TZ=Asia/Shanghai)
target_include_directories(charvella_statistics_service_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/statistics
                                                               ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(charvella_statistics_service_test quorvane-localservice)

# A window with these tiles under the skin, to look at them on a display.
add_executable(charvella_statistics_viewer EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/statistics/StatisticsViewer.cpp)
target_link_libraries(charvella_statistics_viewer PRIVATE Charvella quorvane_testenv)
target_include_directories(charvella_statistics_viewer PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/include)
add_dependencies(charvella_statistics_viewer quorvane-localservice)
