# The market tables, rankings and right panels against the local service,
# signed in (offscreen); watch-list changes are read back from the service.
quorvane_add_test(charvella_tables_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tables/MarketTablesTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.05)
add_dependencies(charvella_tables_test quorvane-localservice)
