# The depth page: entries, list, carousel and page (offscreen GUI tests against a fake publisher).
quorvane_add_test(shell_depth_list_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DepthListTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Qt5::Test)
target_include_directories(shell_depth_list_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

quorvane_add_test(shell_depth_carousel_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DepthCarouselTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.01)
target_include_directories(shell_depth_carousel_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# It reads the page through its web view.
find_package(Qt5WebKitWidgets REQUIRED)
quorvane_add_test(shell_depth_page_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DepthPageTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal Qt5::Test Qt5::WebKitWidgets
  ENV QUORVANE_TIME_SCALE=0.1)
target_include_directories(shell_depth_page_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(shell_depth_page_test quorvane-localservice)
