# quorvane_library(<Lib> <folder> [SOURCES ...] [INCLUDE_DIRS ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#
# A shared library built with hidden visibility: only what carries the
# library's macro <LIB>_EXPORT (header ${CMAKE_CURRENT_BINARY_DIR}/include/<folder>/Export.h)
# is visible to other libraries and programs.
#
# The sources are compiled once, into the OBJECT target <Lib>_internal.  Tests
# of a library's internals link <Lib>_internal (and never <Lib> or a library
# above it in the same program, which would load a second copy of its state).
#
# quorvane_library_add(<Lib> ...) adds sources, include folders and links of a
# part that lives in another folder (platform/ into Tallomir, ...).
include(GenerateExportHeader)

function(quorvane_library_add name)
  cmake_parse_arguments(L "" "" "SOURCES;INCLUDE_DIRS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(L_SOURCES)
    target_sources(${name}_internal PRIVATE ${L_SOURCES})
  endif()
  foreach(target ${name}_internal ${name})
    if(L_INCLUDE_DIRS)
      target_include_directories(${target} PUBLIC ${L_INCLUDE_DIRS})
    endif()
    if(L_PUBLIC_LIBS)
      target_link_libraries(${target} PUBLIC ${L_PUBLIC_LIBS})
    endif()
    if(L_PRIVATE_LIBS)
      target_link_libraries(${target} PRIVATE ${L_PRIVATE_LIBS})
    endif()
  endforeach()
endfunction()

function(quorvane_library name folder)
  string(TOUPPER ${name} upper)
  add_library(${name}_internal OBJECT)
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_internal>)
  set_target_properties(${name}_internal ${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # The objects are the library's own: they take the "building" side of Export.h.
  target_compile_definitions(${name}_internal PRIVATE ${name}_EXPORTS)
  generate_export_header(${name} BASE_NAME ${upper}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/${folder}/Export.h)
  quorvane_library_add(${name} INCLUDE_DIRS ${CMAKE_CURRENT_BINARY_DIR}/include ${ARGN})
endfunction()

# quorvane_check_exports(<Lib> MUST <names...> MUST_NOT <names...>)
# A test that reads the library's dynamic symbols: the names of MUST (parts
# of its interface) are there, the names of MUST_NOT (its internals) are not.
function(quorvane_check_exports name)
  cmake_parse_arguments(E "" "" "MUST;MUST_NOT" ${ARGN})
  add_test(NAME ${name}_exports
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${name}>
            "-DMUST=${E_MUST}" "-DMUST_NOT=${E_MUST_NOT}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
  set_tests_properties(${name}_exports PROPERTIES LABELS service)
endfunction()
