# The account windows with a stand-in user centre answering from worker threads (offscreen).
quorvane_add_test(shell_account_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AccountPanelTest.cpp ${CMAKE_CURRENT_LIST_DIR}/AccountAvatarTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AccountProfileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AccountCertificationTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp
  LIBS Pontivar_internal quorvane_allocation_watch lumisk_testhooks Qt5::Test)
target_include_directories(shell_account_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
