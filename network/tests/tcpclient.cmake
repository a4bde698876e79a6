quorvane_add_test(tcpclient_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TcpClientTest.cpp
  LIBS Skellan Fendrel)

