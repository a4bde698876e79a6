quorvane_add_test(gossamine_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GossamineTest.cpp
  LIBS gossamine_core quorvane_testzip Qt5::Network
  ENV QUORVANE_TIME_SCALE=0.01)
add_dependencies(gossamine_test Gossamine quorvane-localservice)
