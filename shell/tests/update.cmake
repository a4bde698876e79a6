# The update hand-off and the application frame (offscreen).
quorvane_add_test(shell_update_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateHandOffTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UpdateTestSupport.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Merrowin quorvane_testzip Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.05)
target_include_directories(shell_update_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

quorvane_add_test(shell_frame_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrameTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UpdateTestSupport.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Merrowin quorvane_testzip Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.05)
target_include_directories(shell_frame_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(shell_frame_test PRIVATE QUORVANE_VERSION="${PROJECT_VERSION}")
add_dependencies(shell_frame_test quorvane-localservice)
