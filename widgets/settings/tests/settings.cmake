# Tests of the shortcut registry, the shortcut help list and the settings
# dialog.  GUI tests (offscreen, label "gui").  They link the library's
# objects to reach the id hook of the settings tables.
set(_set ${CMAKE_CURRENT_LIST_DIR})

quorvane_add_test(widgets_settings_test GUI
  SOURCES ${_set}/SettingsTest.cpp
  LIBS fennimor_objects Qt5::Test)
