# Network-error banner, new-flash toast and the mini news-flash window (offscreen).
quorvane_add_test(shell_mini_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MiniTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.02
  ALSO_ENV TZ=Asia/Shanghai)
target_include_directories(shell_mini_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

quorvane_add_test(shell_mini_window_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MiniWindowTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MiniListTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Qt5::Test
  ALSO_ENV TZ=Asia/Shanghai)
target_include_directories(shell_mini_window_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

quorvane_add_test(shell_mini_live_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MiniLiveTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.02)
target_include_directories(shell_mini_live_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(shell_mini_live_test quorvane-localservice)
