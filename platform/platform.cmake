# The Linux platform layer: what the Windows calls of the system become on
# Linux (registry stand-in, protected storage, XDG folders, desktop entries,
# processes).  Compiled into Tallomir (its macro TALLOMIR_EXPORT marks the
# interface); included from common/CMakeLists.txt.  It uses only the base
# runtime below it, never common/.
set(platform_dir ${CMAKE_CURRENT_LIST_DIR})
file(GLOB platform_sources CONFIGURE_DEPENDS
  ${platform_dir}/src/*.cpp
  ${platform_dir}/include/platform/*.h)
quorvane_library_add(Tallomir SOURCES ${platform_sources} INCLUDE_DIRS ${platform_dir}/include)
# The same macro under the layer's own folder, so its headers include nothing of common/.
generate_export_header(Tallomir BASE_NAME TALLOMIR
  EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/platform/Export.h)

file(GLOB platform_tests CONFIGURE_DEPENDS ${platform_dir}/tests/*.cpp)
if(platform_tests)
  quorvane_add_test(platform_tests SOURCES ${platform_tests} LIBS Tallomir_internal OpenSSL::Crypto)
endif()
