# Tests of the user centre.  The internal ones link Ulvenor_internal.
set(ulvenor_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)

quorvane_add_test(user_request_builder_tests
  SOURCES ${ulvenor_test_dir}/RequestBuilderTest.cpp
  LIBS Ulvenor_internal Qt5::Core lumisk)

quorvane_add_test(usercenter_reply_tests
  SOURCES ${ulvenor_test_dir}/ReplyTest.cpp ${ulvenor_test_dir}/PictureFilesTest.cpp
  LIBS Ulvenor_internal lumisk Tallomir Qt5::Core)

# The services against the local service; GUI-thread messages need a Qt loop.
quorvane_add_test(usercenter_service_tests
  SOURCES
    ${ulvenor_test_dir}/ServiceObjectsTest.cpp
    ${ulvenor_test_dir}/ProfileTest.cpp
    ${ulvenor_test_dir}/AuthenticationTest.cpp
    ${ulvenor_test_dir}/UploadTest.cpp
  LIBS Ulvenor_internal lumisk Qt5::Core
  QT
  ENV QUORVANE_TIME_SCALE=0.01)
add_dependencies(usercenter_service_tests quorvane-localservice)

# Only what the shared library exports.
quorvane_add_test(usercenter_api_tests
  SOURCES ${ulvenor_test_dir}/ApiTest.cpp
  LIBS Ulvenor)

# The sign-in session; follow-up waits run at a tenth of their length.
quorvane_add_test(usercenter_signin_tests
  SOURCES ${ulvenor_test_dir}/SignInTest.cpp ${ulvenor_test_dir}/RegistrationTest.cpp
    ${ulvenor_test_dir}/MessageCenterTest.cpp
  LIBS Ulvenor_internal lumisk Tallomir Qt5::Core
  QT
  ENV QUORVANE_TIME_SCALE=0.1)
add_dependencies(usercenter_signin_tests quorvane-localservice)

# The token refresh: a day of 86400000 ms scaled to about 1.7 s.
quorvane_add_test(usercenter_token_refresh_tests
  SOURCES ${ulvenor_test_dir}/TokenRefreshTest.cpp
  LIBS Ulvenor_internal lumisk Tallomir Qt5::Core
  QT
  ENV QUORVANE_TIME_SCALE=0.00002)
add_dependencies(usercenter_token_refresh_tests quorvane-localservice)

# Collections, comments and the watch-list against the local service; the
# watch-list's retries wait a hundredth of their pause.
quorvane_add_test(usercenter_lists_tests
  SOURCES ${ulvenor_test_dir}/CollectionTest.cpp ${ulvenor_test_dir}/CommentTest.cpp
    ${ulvenor_test_dir}/WatchListTest.cpp
  LIBS Ulvenor_internal lumisk Tallomir Qt5::Core
  QT
  ENV QUORVANE_TIME_SCALE=0.01)
add_dependencies(usercenter_lists_tests quorvane-localservice)
