# The market table models, on the market data service against the local
# service (3 s poll intervals become 30 ms); replies queued across a scroll,
# a sort or a list change are driven through the models' own observers.
quorvane_add_test(charvella_quotes_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quotes/QuoteModelsTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.01)
add_dependencies(charvella_quotes_test quorvane-localservice)
