# The chart foundation: hub, plot base, axes and tickers, item layer and
# items, on small test hosts (offscreen; grabs are checked by pixel).
quorvane_add_test(charvella_charts_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/charts/ChartSyncTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/charts/AxesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/charts/ItemsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/charts/GlyphTextTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test)
