# The update hand-off and the application frame (offscreen, the frame's
# against the local service).
foreach(part update:UpdateHandOffTest frame:FrameTest)
  string(REPLACE ":" ";" part ${part})
  list(GET part 0 name)
  list(GET part 1 source)
  quorvane_add_test(shell_${name}_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp ${CMAKE_CURRENT_LIST_DIR}/UpdateTestSupport.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
    LIBS Pontivar_internal Merrowin quorvane_testzip Qt5::Test
    ENV QUORVANE_TIME_SCALE=0.05)
  target_include_directories(shell_${name}_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endforeach()
add_dependencies(shell_frame_test quorvane-localservice)
