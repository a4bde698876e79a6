# The chart hosts: K-line and time-share hosts with range selection, area
# mark, range statistics and announcement marks, over fixture bars and fake
# services (offscreen; grabs are checked by pixel).
quorvane_add_test(charvella_hosts_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hosts/KLineHostTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hosts/RangeToolsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hosts/AnnouncementMarksTest.cpp
  LIBS Charvella_internal charvella_technique Qt5::Test)
target_include_directories(charvella_hosts_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/charts ${CMAKE_CURRENT_LIST_DIR}/hosts
                           ${CMAKE_CURRENT_LIST_DIR})

quorvane_add_test(charvella_hosts_service_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hosts/HostsServiceTest.cpp
  LIBS Charvella_internal Qt5::Test)
target_include_directories(charvella_hosts_service_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/charts
                           ${CMAKE_CURRENT_LIST_DIR}/hosts)
add_dependencies(charvella_hosts_service_test quorvane-localservice)
