# The quote pages against the local service, signed in (offscreen).
# Timers at half their length, not a twentieth: every list, tile and chart
# on a page polls, and at 0.05 those polls took half the program's CPU (a
# loaded machine stretched it to the CTest limit).
foreach(part QuotationPage OptionalPage)
  string(TOLOWER ${part} lower)
  quorvane_add_test(charvella_${lower}_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pages/${part}Test.cpp
    LIBS Charvella_internal charvella_technique Qt5::Test
    ENV QUORVANE_TIME_SCALE=0.5)
  target_include_directories(charvella_${lower}_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pages)
  add_dependencies(charvella_${lower}_test quorvane-localservice)
endforeach()
