# Tests of the table framework: model, view, header and delegates.  GUI tests
# (offscreen, label "gui"); the ThreadSanitizer tree does not build widgets/.
set(_tbl ${CMAKE_CURRENT_LIST_DIR})

quorvane_add_test(widgets_table_test GUI
  SOURCES ${_tbl}/TableTest.cpp
  LIBS Fennimor_internal Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.1)
