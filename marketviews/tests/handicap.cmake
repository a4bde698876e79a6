# The stock-detail panel: the quote block, the order book and the panel,
# offscreen against the local service with a seeded account signed in.
quorvane_add_test(charvella_handicap_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/handicap/QuoteGridTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/handicap/OrderBookTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/handicap/PanelTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.05)
add_dependencies(charvella_handicap_test quorvane-localservice)

# Both forms of the panel, to look at them on a display.
add_executable(charvella_handicap_viewer EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/handicap/HandicapViewer.cpp)
target_link_libraries(charvella_handicap_viewer PRIVATE Charvella)
target_include_directories(charvella_handicap_viewer PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/include)
