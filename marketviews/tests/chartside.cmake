# Tests of the chart-side widgets: date pickers, tool bars, legends, the
# capital-flow panel and the tiles' tooltips (offscreen, with fake market
# subjects), and the capital-flow panel against the local service.
quorvane_add_test(charvella_side_calendar_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chartside/CalendarTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test
  ALSO_ENV TZ=Asia/Shanghai)
quorvane_add_test(charvella_side_toolbars_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chartside/ToolbarsTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test)
quorvane_add_test(charvella_side_legend_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chartside/LegendTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test)
quorvane_add_test(charvella_side_flows_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chartside/FlowsTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test)
quorvane_add_test(charvella_side_flow_service_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chartside/FlowServiceTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test)
add_dependencies(charvella_side_flow_service_test quorvane-localservice)
quorvane_add_test(charvella_side_tooltips_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chartside/TooltipsTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test)

# A window with these widgets under the skin, to look at them on a display.
add_executable(charvella_side_viewer EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/chartside/SideViewer.cpp)
target_link_libraries(charvella_side_viewer PRIVATE Charvella)
