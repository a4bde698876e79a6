# Tests of the plug-in framework, the skin and resources, the frameless
# windows, the object pool and the control utilities.  Widget tests are GUI
# tests (offscreen, label "gui"); the ThreadSanitizer tree does not build widgets/.
set(_fw ${CMAKE_CURRENT_LIST_DIR})

quorvane_add_test(widgets_plugin_test GUI
  SOURCES ${_fw}/PluginManagerTest.cpp
  LIBS Fennimor)

quorvane_add_test(widgets_library_load_test GUI
  SOURCES ${_fw}/LibraryLoadTest.cpp
  LIBS Fennimor Qt5::Test)

# ALONE: it makes its own application class (testsupport::MakeTestApplication).
quorvane_add_test(widgets_global_search_test GUI ALONE
  SOURCES ${_fw}/GlobalSearchTest.cpp
  LIBS Fennimor Qt5::Test)
set_target_properties(widgets_global_search_test PROPERTIES AUTOMOC ON)

# The single-instance test starts the probe (a small client) several times.
add_executable(widgets_single_application_probe ${_fw}/SingleApplicationProbe.cpp)
target_link_libraries(widgets_single_application_probe PRIVATE Fennimor)
quorvane_add_test(widgets_single_application_test QT
  SOURCES ${_fw}/SingleApplicationTest.cpp
  LIBS lumisk Qt5::Core)
set_tests_properties(widgets_single_application_test PROPERTIES LABELS gui)
add_dependencies(widgets_single_application_test widgets_single_application_probe qtservices_single_instance_probe)

quorvane_add_test(widgets_skin_test GUI
  SOURCES ${_fw}/SkinTest.cpp
  LIBS Fennimor_internal)

quorvane_add_test(widgets_frameless_test GUI
  SOURCES ${_fw}/FramelessTest.cpp
  LIBS Fennimor_internal)

quorvane_add_test(widgets_object_generator_test GUI
  SOURCES ${_fw}/ObjectGeneratorTest.cpp
  LIBS Fennimor_internal)
set_target_properties(widgets_object_generator_test PROPERTIES AUTOMOC ON)

quorvane_add_test(widgets_util_test GUI
  SOURCES ${_fw}/FennimorUtilTest.cpp ${_fw}/WebLinkTextTest.cpp
  LIBS Fennimor_internal)

# An internal rule, tested on the library's objects (its symbols are hidden
# in libFennimor.so).
quorvane_add_test(widgets_taskbar_test QT
  SOURCES ${_fw}/TaskbarTest.cpp
  LIBS Fennimor_internal)

quorvane_add_test(widgets_rubber_band_test GUI
  SOURCES ${_fw}/RubberBandTest.cpp
  LIBS Fennimor_internal)

quorvane_add_test(widgets_while_shown_timer_test GUI
  SOURCES ${_fw}/WhileShownTimerTest.cpp
  LIBS Fennimor)

# The tray icon over a recording backend (offscreen has no tray).
quorvane_add_test(widgets_system_tray_test GUI
  SOURCES ${_fw}/SystemTrayTest.cpp
  LIBS Fennimor_internal Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.1)
