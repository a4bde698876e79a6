# The feedback dialog against the local service with a signed-in account (offscreen).
quorvane_add_test(shell_feedback_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FeedbackTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Qt5::Test)
target_include_directories(shell_feedback_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(shell_feedback_test quorvane-localservice)
