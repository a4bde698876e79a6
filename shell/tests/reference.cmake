# The internal-reference model, card lists and page (offscreen, stand-in publishers).
quorvane_add_test(shell_reference_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IRModelTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ReferencePageTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Qt5::Test)
target_include_directories(shell_reference_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# The time-axis page, date strip and calendars (offscreen, a stand-in timeline), in two time zones.
quorvane_add_test(shell_timeaxis_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TimeAxisTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Qt5::Test
  ENV TZ=America/New_York ALSO_ENV TZ=Asia/Shanghai)
target_include_directories(shell_timeaxis_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
