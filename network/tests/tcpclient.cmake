quorvane_add_test(tcpclient_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TcpClientTest.cpp
  LIBS Skellan Fendrel
  TIMEOUT 120)

# Asio's memory fences are beyond what ThreadSanitizer models; g++ says so
# for every fence it inlines.  The warning is about the library, not this code.
if(QUORVANE_SANITIZE STREQUAL "thread")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../src/TcpClient.cpp PROPERTIES COMPILE_OPTIONS -Wno-tsan)
endif()
