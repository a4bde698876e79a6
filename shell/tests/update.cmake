# The update hand-off and the application frame (offscreen).
quorvane_add_test(shell_update_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateHandOffTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UpdateTestSupport.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Merrowin quorvane_testzip Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.05)
target_include_directories(shell_update_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
