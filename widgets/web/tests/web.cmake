# Tests of the web view, the script bridge, the article window and the local
# F10 page, against the local service with a user signed in.  GUI tests
# (offscreen); they link the library's objects to reach the origin rule.
set(_web ${CMAKE_CURRENT_LIST_DIR})

quorvane_add_test(widgets_web_test GUI
  SOURCES ${_web}/WebTest.cpp
  LIBS Fennimor_internal Qt5::Test
  ENV QUORVANE_TIME_SCALE=0.1)
set_target_properties(widgets_web_test PROPERTIES AUTOMOC ON)
add_dependencies(widgets_web_test quorvane-localservice)

# What reaches the engine of a page's replies: pictures through the picture
# decoder, the client's heap watched, some held on their decoder by the
# test's hook; texts in every charset; the hostile cases refused.
quorvane_add_test(widgets_web_pictures_test GUI
  SOURCES ${_web}/WebPicturesTest.cpp ${_web}/WebAnimationTest.cpp
  LIBS Fennimor_internal Qt5::Test quorvane_allocation_watch lumisk_testhooks GIF::GIF)
add_dependencies(widgets_web_pictures_test quorvane-localservice)

quorvane_add_test(widgets_article_window_test GUI
  SOURCES ${_web}/ArticleWindowTest.cpp
  LIBS Fennimor Qt5::Test Qt5::WebKitWidgets)

quorvane_add_test(widgets_f10_page_test GUI
  SOURCES ${_web}/F10PageTest.cpp
  LIBS Fennimor_internal Qt5::Test Qt5::WebKitWidgets
  ENV QUORVANE_TIME_SCALE=0.1)
add_dependencies(widgets_f10_page_test quorvane-localservice)
