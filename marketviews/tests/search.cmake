# Tests of the stock searches and the F10 window: the result table and filter
# on a small model; the pop-up, the watch-list panel and list and the F10
# window against the local service, signed in.
quorvane_add_test(charvella_search_table_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search/SearchTableTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test)
find_package(Qt5WebKitWidgets REQUIRED)
quorvane_add_test(charvella_search_service_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search/SearchServiceTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test Qt5::WebKitWidgets)
add_dependencies(charvella_search_service_test quorvane-localservice)
# ALONE: it makes the client's application class (testsupport::MakeTestApplication).
quorvane_add_test(charvella_search_typing_test GUI ALONE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search/SearchTypingTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test
  ENV QUORVANE_TIME_SCALE=5)
add_dependencies(charvella_search_typing_test quorvane-localservice)
quorvane_add_test(charvella_search_watchlist_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search/WatchListTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.05)
add_dependencies(charvella_search_watchlist_test quorvane-localservice)

# The watch-list column and the F10 window, to look at them on a display.
add_executable(charvella_search_viewer EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/search/SearchViewer.cpp)
target_link_libraries(charvella_search_viewer PRIVATE Charvella)
target_include_directories(charvella_search_viewer PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/include)
