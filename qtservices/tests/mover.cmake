quorvane_add_test(lumisk_mover_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MoveThreadObjectTest.cpp
  LIBS lumisk QT)
quorvane_add_test(lumisk_gui_thread_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GuiThreadTest.cpp
  LIBS lumisk QT)
