# The drivers program run as a process against the local service (plain tree:
# the program is the client's start-up, which needs the widget libraries).
quorvane_add_test(app_drivers_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DriversTest.cpp
  LIBS Qt5::Core Fendrel
  TIMEOUT 240)
add_dependencies(app_drivers_test quorvane-drivers quorvane-localservice)
