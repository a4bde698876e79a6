# Tests of the shortcut registry, the shortcut help list and the settings
# dialog.  GUI tests (offscreen, label "gui").  They link the library's
# objects to reach the id hook of the settings tables.
set(_set ${CMAKE_CURRENT_LIST_DIR})

quorvane_add_test(widgets_settings_test GUI
  SOURCES ${_set}/SettingsTest.cpp
  LIBS Fennimor_internal Qt5::Test)

# The same settings with a user signed in at the user centre (local service).
quorvane_add_test(widgets_signed_in_user_test GUI
  SOURCES ${_set}/SignedInUserTest.cpp
  LIBS Fennimor Ulvenor lumisk Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.1)
add_dependencies(widgets_signed_in_user_test quorvane-localservice)
