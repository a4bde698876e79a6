# The one reply reader every service goes through.
quorvane_add_test(qtservices_reply_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReplyTest.cpp
  LIBS lumisk Skellan Fendrel)
