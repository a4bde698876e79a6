# Tests of the telegraph, depth and exclusive-column publishers and their
# rules: internals of Bratheon, so they link its objects.
quorvane_add_test(news_list_rules_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/TelegraphRulesTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/DepthRulesTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/ExclusiveRulesTest.cpp
  LIBS Bratheon_internal)

# The publishers against the local service; 10 s polls become 100 ms.  Each
# parsed flash is written to Qt's debug output, which would bury a failure.
quorvane_add_test(news_publishers_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/NewsPublishersTest.cpp
  LIBS Bratheon_internal lumisk Tallomir
  ENV QUORVANE_TIME_SCALE=0.01 QT_LOGGING_RULES=default.debug=false)
add_dependencies(news_publishers_tests quorvane-localservice)

# A process that exits while task threads still use the services.
quorvane_add_test(news_process_exit_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/ProcessExitTest.cpp
  LIBS Bratheon lumisk Skellan Tallomir Fendrel)

# The first data of a subscription; the periods stretched tenfold, so only
# the subscription itself can bring data within a test's wait.
quorvane_add_test(news_first_fetch_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/NewsFirstFetchTest.cpp
  LIBS Bratheon_internal lumisk Tallomir
  ENV QUORVANE_TIME_SCALE=10 QT_LOGGING_RULES=default.debug=false)
add_dependencies(news_first_fetch_tests quorvane-localservice)
