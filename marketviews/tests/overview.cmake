# The overview tiles of the panorama: delayed construction, the index tiles,
# the unusual-move monitor and the money effect, offscreen on fake subjects,
# and on the local service's world at a trading minute and on a closed day.
quorvane_add_test(charvella_overview_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/overview/ConstructTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/overview/IndexTileTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/overview/ProfitableEffectTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/overview/UnusualEventTileTest.cpp
  LIBS Charvella_internal Qt5::Test
  ALSO_ENV TZ=Asia/Shanghai)
target_include_directories(charvella_overview_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/overview
                           ${CMAKE_CURRENT_LIST_DIR}/charts ${CMAKE_CURRENT_LIST_DIR}/kline ${CMAKE_CURRENT_LIST_DIR})

quorvane_add_test(charvella_overview_service_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/overview/OverviewServiceTest.cpp
  LIBS Charvella_internal Qt5::Test
  ALSO_ENV TZ=Asia/Shanghai)
target_include_directories(charvella_overview_service_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/overview
                           ${CMAKE_CURRENT_LIST_DIR}/charts ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(charvella_overview_service_test quorvane-localservice)

# A window with these tiles under the skin on a local service of its own, to
# look at them on a display.
add_executable(charvella_overview_viewer EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/overview/OverviewViewer.cpp)
target_link_libraries(charvella_overview_viewer PRIVATE Charvella quorvane_testenv Qt5::Widgets)
add_dependencies(charvella_overview_viewer quorvane-localservice)
