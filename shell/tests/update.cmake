# The update hand-off and the application frame (offscreen, the frame's
# against the local service).
# The frame test signs in for real: the sign-in's 10 s wait for its follow-up
# steps must stay seconds long on a loaded machine (0.05 made it 0.5 s).
foreach(part update:UpdateHandOffTest:0.05 frame:FrameTest:0.5)
  string(REPLACE ":" ";" part ${part})
  list(GET part 0 name)
  list(GET part 1 source)
  list(GET part 2 scale)
  quorvane_add_test(shell_${name}_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp ${CMAKE_CURRENT_LIST_DIR}/UpdateTestSupport.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
    LIBS Pontivar_internal Merrowin quorvane_testzip Qt5::Test
    ENV QUORVANE_TIME_SCALE=${scale})
  target_include_directories(shell_${name}_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endforeach()
add_dependencies(shell_frame_test quorvane-localservice)
