# The quote pages against the local service, signed in (offscreen).
foreach(part QuotationPage OptionalPage)
  string(TOLOWER ${part} lower)
  quorvane_add_test(charvella_${lower}_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pages/${part}Test.cpp
    LIBS Charvella_internal charvella_technique Qt5::Test
    ENV QUORVANE_TIME_SCALE=0.05)
  target_include_directories(charvella_${lower}_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pages)
  add_dependencies(charvella_${lower}_test quorvane-localservice)
endforeach()
