# The start-up dialog and its modules (offscreen): over fake services, and
# against the local service with the real user centre.
quorvane_add_test(shell_startup_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Merrowin Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.05)
target_include_directories(shell_startup_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
quorvane_add_test(shell_startup_live_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupLiveTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Merrowin Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.05)
target_include_directories(shell_startup_live_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(shell_startup_live_test quorvane-localservice)
