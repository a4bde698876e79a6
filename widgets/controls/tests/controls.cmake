# Tests of the small controls, layouts and popup combo boxes.  All are GUI
# tests (offscreen, label "gui"); the sanitizer trees do not build widgets/.
set(_ctl ${CMAKE_CURRENT_LIST_DIR})

quorvane_add_test(widgets_prompts_test GUI
  SOURCES ${_ctl}/PromptsTest.cpp
  LIBS Fennimor Qt5::Test)

quorvane_add_test(widgets_labels_test GUI
  SOURCES ${_ctl}/LabelsTest.cpp
  LIBS Fennimor Qt5::Test)

quorvane_add_test(widgets_bars_layouts_test GUI
  SOURCES ${_ctl}/BarsLayoutsTest.cpp
  LIBS Fennimor Qt5::Test)

quorvane_add_test(widgets_combo_test GUI
  SOURCES ${_ctl}/ComboBoxTest.cpp
  LIBS Fennimor Qt5::Test)
