# Tests of the market views: formatting, the chart containers and controllers
# (against fake subjects, replies from other threads).
quorvane_add_test(charvella_format_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormatTest.cpp
  LIBS Charvella_internal charvella_technique)
quorvane_add_test(charvella_kline_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KLineTest.cpp
  LIBS Charvella_internal charvella_technique
  ALSO_ENV TZ=Asia/Shanghai)
quorvane_add_test(charvella_tline_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TLineTest.cpp
  LIBS Charvella_internal charvella_technique)

# The controllers on the market data service, against the local service.
quorvane_add_test(charvella_service_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalServiceTest.cpp
  LIBS Charvella_internal charvella_technique)
add_dependencies(charvella_service_test quorvane-localservice)
