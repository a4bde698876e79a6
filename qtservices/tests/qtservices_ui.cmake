# Tests of the single-instance application, the utilities, the image cache,
# the pixmap cache and the image processing.
set(_qs ${CMAKE_CURRENT_SOURCE_DIR}/tests)

# With Qt's picture readers as a process of ours has them (no SVG reader).
quorvane_add_test(qtservices_image_filter_test QT
  SOURCES ${_qs}/ImageFilterTest.cpp ${_qs}/PictureReadersTest.cpp
  LIBS lumisk_internal)

quorvane_add_test(qtservices_pixmap_test GUI
  SOURCES ${_qs}/PixmapTest.cpp
  LIBS lumisk_internal quorvane_messages quorvane_allocation_watch lumisk_testhooks Qt5::Widgets)

quorvane_add_test(qtservices_utils_test QT
  SOURCES ${_qs}/UtilsTest.cpp
  LIBS lumisk_internal Qt5::Network)

add_executable(qtservices_single_instance_probe ${_qs}/SingleInstanceProbe.cpp)
target_link_libraries(qtservices_single_instance_probe PRIVATE lumisk_internal Qt5::Network)
quorvane_add_test(qtservices_single_instance_test QT
  SOURCES ${_qs}/SingleInstanceTest.cpp
  LIBS lumisk Fendrel Qt5::Core Qt5::Network)
add_dependencies(qtservices_single_instance_test qtservices_single_instance_probe)
# It plants a link at the user's short private folder under /tmp, which the
# client's program test may use: never at the same time.
set_tests_properties(qtservices_single_instance_test PROPERTIES RESOURCE_LOCK quorvane_private_tmp)

quorvane_add_test(qtservices_image_cache_test QT
  SOURCES ${_qs}/ImageCacheTest.cpp
  LIBS lumisk_internal quorvane_allocation_watch)
add_dependencies(qtservices_image_cache_test quorvane-localservice)

# The picture decoder (quorvane-decoder) through ImageUtils and driven
# directly.
# DecoderProcessTest drives one decoder itself, and preloads into one the
# library below, through which Qt's thread pool sees 64 processors (built
# without a sanitizer, as the decoder is).
add_library(quorvane_sixty_four_processors SHARED ${_qs}/SixtyFourProcessors.cpp)
target_link_libraries(quorvane_sixty_four_processors PRIVATE ${CMAKE_DL_LIBS})
if(QUORVANE_SANITIZE)
  target_compile_options(quorvane_sixty_four_processors PRIVATE -fno-sanitize=all)
  target_link_options(quorvane_sixty_four_processors PRIVATE -fno-sanitize=all)
endif()
quorvane_add_test(qtservices_picture_decoder_test QT
  SOURCES ${_qs}/PictureDecoderTest.cpp ${_qs}/DecoderProcessTest.cpp
  LIBS lumisk Fendrel Tallomir quorvane_allocation_watch ZLIB::ZLIB GIF::GIF)
add_dependencies(qtservices_picture_decoder_test quorvane_sixty_four_processors quorvane-decoder)
# A stand-in decoder that never says it is ready.
add_executable(qtservices_silent_decoder ${_qs}/SilentDecoder.cpp)
# 200 ms of processor time a picture: its backstops 1.6 s and 3.2 s.
quorvane_add_test(qtservices_picture_time_test QT
  SOURCES ${_qs}/PictureTimeTest.cpp
  LIBS lumisk Fendrel lumisk_testhooks
  ENV QUORVANE_PICTURE_TIME_MS=200)
add_dependencies(qtservices_picture_time_test qtservices_silent_decoder)
quorvane_add_test(qtservices_picture_queue_test QT
  SOURCES ${_qs}/PictureQueueTest.cpp
  LIBS lumisk Fendrel lumisk_testhooks)
# Its first picture starts the stand-in above.
quorvane_add_test(qtservices_picture_start_test QT
  SOURCES ${_qs}/PictureStartTest.cpp
  LIBS lumisk Fendrel lumisk_testhooks)
add_dependencies(qtservices_picture_start_test qtservices_silent_decoder)
# Against a stand-in decoder that answers as each picture tells it.
add_executable(qtservices_hostile_decoder ${_qs}/HostileDecoder.cpp)
quorvane_add_test(qtservices_picture_reply_test QT
  SOURCES ${_qs}/PictureReplyTest.cpp
  LIBS lumisk Fendrel lumisk_testhooks)
add_dependencies(qtservices_picture_reply_test qtservices_hostile_decoder)

# The web view's animations, written again from the decoder's frames.
quorvane_add_test(qtservices_animation_test QT
  SOURCES ${_qs}/AnimationTest.cpp
  LIBS lumisk Fendrel Tallomir quorvane_allocation_watch GIF::GIF)
add_dependencies(qtservices_animation_test quorvane-decoder)

# The decoder's file fixes, from the decoder's own sources.
quorvane_add_test(qtservices_file_fixes_test QT
  SOURCES ${_qs}/FileFixesTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/decoder/FileFixes.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/src/PictureHeaders.cpp
  LIBS Qt5::Gui ZLIB::ZLIB)
target_include_directories(qtservices_file_fixes_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/decoder
                           ${CMAKE_CURRENT_SOURCE_DIR}/src)
