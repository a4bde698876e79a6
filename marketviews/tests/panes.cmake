# The chart panes: K-line and indicator plots with their legends, the
# minute-line plot and the mini chart, on small hosts with fake subjects.
quorvane_add_test(charvella_panes_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/panes/KLinePlotTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/panes/QuotaPaneTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/panes/TLinePlotTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/panes/MiniChartTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test)
target_include_directories(charvella_panes_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/charts ${CMAKE_CURRENT_LIST_DIR})
