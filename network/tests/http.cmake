quorvane_add_test(http_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpTest.cpp
  LIBS Skellan_internal Qt5::Core)
add_dependencies(http_test quorvane-localservice)

quorvane_add_test(http_abort_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpAbortTest.cpp
  LIBS Skellan Fendrel Tallomir)
add_dependencies(http_abort_test quorvane-localservice)

quorvane_add_test(http_download_check_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DownloadCheckTest.cpp
  LIBS Skellan Fendrel Tallomir Qt5::Core
  ENV QUORVANE_TIME_SCALE=0.01)
add_dependencies(http_download_check_test quorvane-localservice)
