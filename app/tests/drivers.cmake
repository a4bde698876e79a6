# The drivers program run as a process against the local service (plain tree:
# the program is the client's start-up, which needs the widget libraries).
# The program's delays stretched tenfold: its 3000 ms shut-down watchdog is
# then 30 s, which an orderly shut-down under a sanitizer on a loaded machine
# stays inside.  131 s on two loaded cores under ASan; a held request's case
# took up to 54 s there beside a CPU hog.
quorvane_add_test(app_drivers_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DriversTest.cpp
  LIBS Qt5::Core Fendrel
  ENV QUORVANE_TIME_SCALE=10)
add_dependencies(app_drivers_test quorvane-drivers quorvane-localservice)

# The news driver in the test's own process (plain tree: the drivers' observers
# stay attached and are never freed, as a developer's call leaves them).
quorvane_add_test(app_drivers_news_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DriversNewsTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/TestDrivers.cpp
  LIBS Bratheon Merrowin Ulvenor lumisk Skellan Tallomir Fendrel Qt5::Core)
target_include_directories(app_drivers_news_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
  ${PROJECT_SOURCE_DIR}/newscenter/tests)
add_dependencies(app_drivers_news_test quorvane-localservice)
