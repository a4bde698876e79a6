quorvane_add_test(lumisk_mover_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MoveThreadObjectTest.cpp
  LIBS lumisk QT)
