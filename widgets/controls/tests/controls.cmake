# Tests of the small controls, layouts and popup combo boxes.  All are GUI
# tests (offscreen, label "gui"); the ThreadSanitizer tree does not build widgets/.
set(_ctl ${CMAKE_CURRENT_LIST_DIR})

quorvane_add_test(widgets_prompts_test GUI
  SOURCES ${_ctl}/PromptsTest.cpp
  LIBS Fennimor_internal Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.1)

quorvane_add_test(widgets_labels_test GUI
  SOURCES ${_ctl}/LabelsTest.cpp
  LIBS Fennimor_internal Qt5::Test)

quorvane_add_test(widgets_bars_layouts_test GUI
  SOURCES ${_ctl}/BarsLayoutsTest.cpp
  LIBS Fennimor_internal Qt5::Test)

quorvane_add_test(widgets_combo_test GUI
  SOURCES ${_ctl}/ComboBoxTest.cpp
  LIBS Fennimor_internal Qt5::Test)

# The menu entries; the combo menus' options are internal, so this test
# links the library's objects.
quorvane_add_test(widgets_menus_test GUI
  SOURCES ${_ctl}/MenusTest.cpp
  LIBS Fennimor_internal Qt5::Test)
set_target_properties(widgets_menus_test PROPERTIES AUTOMOC ON)

# The picture cache against the local service's generated pictures.
quorvane_add_test(widgets_picture_control_test GUI
  SOURCES ${_ctl}/PictureControlTest.cpp
  LIBS Fennimor_internal quorvane_allocation_watch)
add_dependencies(widgets_picture_control_test quorvane-localservice)
quorvane_add_test(widgets_picture_wipe_test GUI
  SOURCES ${_ctl}/PictureWipeTest.cpp
  LIBS Fennimor)

quorvane_add_test(widgets_image_view_test GUI
  SOURCES ${_ctl}/ImageViewTest.cpp
  LIBS Fennimor_internal quorvane_allocation_watch Qt5::Test)
add_dependencies(widgets_image_view_test quorvane-localservice)

quorvane_add_test(widgets_confirm_dialog_test GUI
  SOURCES ${_ctl}/ConfirmDialogTest.cpp
  LIBS Fennimor Qt5::Test)

quorvane_add_test(widgets_menu_combo_test GUI
  SOURCES ${_ctl}/MenuComboTest.cpp
  LIBS Fennimor_internal Qt5::Test)

# The rows made near a view; the idle slices' clock is set through an
# internal hook.
quorvane_add_test(widgets_near_view_rows_test GUI
  SOURCES ${_ctl}/NearViewRowsTest.cpp
  LIBS Fennimor_internal)
