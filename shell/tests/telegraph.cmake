# The telegraph page, day groups and rows, and the three flash lists fed alike
# (offscreen GUI tests against stand-in services).
set(shell_test_support ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp)

quorvane_add_test(shell_telegraph_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TelegraphTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FlashListsTest.cpp ${shell_test_support}
  LIBS Pontivar_internal Qt5::Test)
target_include_directories(shell_telegraph_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(shell_telegraph_test quorvane-localservice)

# Title bar, navigation panel, main window and the provisional frame.
quorvane_add_test(shell_main_window_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowTest.cpp ${shell_test_support}
  LIBS Pontivar_internal Merrowin Qt5::Test)
target_include_directories(shell_main_window_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# It reads the page through its web view.
find_package(Qt5WebKitWidgets REQUIRED)
quorvane_add_test(shell_telegraph_live_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TelegraphLiveTest.cpp ${shell_test_support}
  LIBS Pontivar_internal Qt5::WebKitWidgets
  ENV QUORVANE_TIME_SCALE=0.02)
target_include_directories(shell_telegraph_live_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(shell_telegraph_live_test quorvane-localservice)
