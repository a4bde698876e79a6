# News tiles and per-stock information tabs, offscreen on fake services, and
# the per-stock routes of the local service they read.
quorvane_add_test(charvella_news_tiles_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiles/NewsTilesTest.cpp
  LIBS Charvella_internal Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.02
  ALSO_ENV TZ=Asia/Shanghai)
target_include_directories(charvella_news_tiles_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tiles)

quorvane_add_test(charvella_stock_news_tab_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiles/StockNewsTabTest.cpp
  LIBS Charvella_internal Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.02)
target_include_directories(charvella_stock_news_tab_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tiles)

quorvane_add_test(charvella_announcement_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiles/AnnouncementTest.cpp
  LIBS Charvella_internal Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.02)
target_include_directories(charvella_announcement_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tiles)

quorvane_add_test(charvella_tiles_service_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiles/TilesServiceTest.cpp
  LIBS Charvella_internal Qt5::Test)
target_include_directories(charvella_tiles_service_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tiles)
add_dependencies(charvella_tiles_service_test quorvane-localservice)

quorvane_add_test(charvella_event_dragon_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiles/EventAndDragonTest.cpp
  LIBS Charvella_internal Qt5::Test)
target_include_directories(charvella_event_dragon_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tiles)
