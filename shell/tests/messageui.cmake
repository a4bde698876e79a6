# Tray message popup, message tabs and the message page (offscreen, fake message subjects).
quorvane_add_test(shell_message_ui_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageUiTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Qt5::Test
  ALSO_ENV TZ=Asia/Shanghai)
target_include_directories(shell_message_ui_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
