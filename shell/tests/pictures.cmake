# Pictures from outside in the places of the news pages that show them
# (offscreen, against the local service).
quorvane_add_test(shell_page_pictures_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PagePicturesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal quorvane_allocation_watch lumisk_testhooks Qt5::Test)
target_include_directories(shell_page_pictures_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(shell_page_pictures_test quorvane-localservice)
