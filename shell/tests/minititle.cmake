# The mini window's title bar with a signed-in account of the local service (offscreen).
quorvane_add_test(shell_mini_title_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MiniTitleBarTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Qt5::Test)
target_include_directories(shell_mini_title_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(shell_mini_title_test quorvane-localservice)
