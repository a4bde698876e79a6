# The Linux platform layer: what the Windows calls of the system become on
# Linux (registry stand-in, protected storage, XDG folders, desktop entries,
# processes).  Compiled into Tallomir; included from common/CMakeLists.txt.
set(platform_dir ${CMAKE_CURRENT_LIST_DIR})
file(GLOB platform_sources CONFIGURE_DEPENDS
  ${platform_dir}/src/*.cpp
  ${platform_dir}/include/platform/*.h)
target_sources(Tallomir PRIVATE ${platform_sources})
target_include_directories(Tallomir PUBLIC ${platform_dir}/include)

file(GLOB platform_tests CONFIGURE_DEPENDS ${platform_dir}/tests/*.cpp)
if(platform_tests)
  quorvane_add_test(platform_tests SOURCES ${platform_tests} LIBS Tallomir OpenSSL::Crypto)
endif()
