quorvane_add_test(pyrrowin_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PyrrowinTest.cpp
  LIBS Fendrel Qt5::Core)
add_dependencies(pyrrowin_test Pyrrowin quorvane-localservice)
