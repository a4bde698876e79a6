# The main program run as a process against the local service (offscreen).
add_executable(quorvane_probe ${CMAKE_CURRENT_LIST_DIR}/ProbeMain.cpp)
target_link_libraries(quorvane_probe PRIVATE quorvane_app)

quorvane_add_test(app_program_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramTest.cpp
  LIBS Qt5::Core Qt5::Network Fendrel lumisk quorvane_testzip)
add_dependencies(app_program_test quorvane quorvane_probe quorvane-localservice Pyrrowin Gossamine)
# Both may use the user's short private folder under /tmp (one plants a link
# there for a while): never at the same time.
set_tests_properties(app_program_test PROPERTIES RESOURCE_LOCK quorvane_private_tmp)

quorvane_add_test(app_track_exception_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrackExceptionTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/Klavendt.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/src/DumpNames.cpp
  LIBS Fendrel)
target_include_directories(app_track_exception_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
