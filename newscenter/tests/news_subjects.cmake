# Tests of the news service frame, counts, timeline and per-stock subjects.
# The frame and subject tests reach internals (reply readers, URL builder,
# service slots) and link Bratheon's objects; the timing test uses only the
# library's interface.
set(news_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)

quorvane_add_test(news_frame_tests
  SOURCES ${news_test_dir}/NewsFrameTest.cpp
  LIBS Bratheon_internal Tallomir
  ALSO_ENV TZ=Asia/Shanghai)

quorvane_add_test(news_subjects_tests
  SOURCES ${news_test_dir}/NewsSubjectsTest.cpp
  LIBS Bratheon_internal Skellan Tallomir
  ALSO_ENV TZ=Asia/Shanghai)
add_dependencies(news_subjects_tests quorvane-localservice)

# 600 s of the essence's refresh become 1.2 s.
quorvane_add_test(news_essence_timing_tests
  SOURCES ${news_test_dir}/NewsEssenceTimingTest.cpp
  LIBS Bratheon
  ENV QUORVANE_TIME_SCALE=0.002)
add_dependencies(news_essence_timing_tests quorvane-localservice)
