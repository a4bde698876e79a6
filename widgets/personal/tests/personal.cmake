# Tests of the personal centre: tab button, list items, paged lists and the
# window.  GUI tests; the parts are internal, so they link the objects.
set(_per ${CMAKE_CURRENT_LIST_DIR})

quorvane_add_test(widgets_personal_tab_test GUI
  SOURCES ${_per}/TabButtonTest.cpp
  LIBS Fennimor_internal Qt5::Test)

quorvane_add_test(widgets_personal_centre_test GUI
  SOURCES ${_per}/PersonalCentreTest.cpp
  LIBS Fennimor_internal quorvane_allocation_watch lumisk_testhooks Qt5::Test Qt5::WebKitWidgets
  ENV QUORVANE_TIME_SCALE=0.1 ALSO_ENV TZ=Asia/Shanghai)
add_dependencies(widgets_personal_centre_test quorvane-localservice)
