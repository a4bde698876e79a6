# Request signing, service hosts, usage statistics and the file downloader.
quorvane_add_test(qtservices_signing_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SigningTest.cpp
  LIBS lumisk_internal
  QT)
quorvane_add_test(qtservices_statistics_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StatisticsTest.cpp
  LIBS lumisk_internal
  QT
  ENV QUORVANE_TIME_SCALE=0.001)
quorvane_add_test(qtservices_downloader_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DownloaderTest.cpp
  LIBS lumisk_internal)
add_dependencies(qtservices_signing_test quorvane-localservice)
add_dependencies(qtservices_statistics_test quorvane-localservice)
add_dependencies(qtservices_downloader_test quorvane-localservice)
