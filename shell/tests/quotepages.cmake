# The quote pages in the main window against the local service, signed in.
# Timers at half their length, not a twentieth: every list, tile and chart
# on a page polls, and at 0.05 those polls took half the program's CPU (a
# loaded machine stretched it to the CTest limit).
quorvane_add_test(shell_quote_pages_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/QuotePagesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Merrowin Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.5)
target_include_directories(shell_quote_pages_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(shell_quote_pages_test quorvane-localservice)
