# The status bar and its rolling index ticker (offscreen, against a fake index subject).
quorvane_add_test(shell_statusbar_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StatusBarTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Merrowin Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.05)
target_include_directories(shell_statusbar_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
