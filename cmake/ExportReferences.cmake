# cmake -DNM=<nm> -DREADELF=<readelf> -DBINARIES=<file> -DOUT=<file> -P ExportReferences.cmake
#
# Writes to OUT, one a line, the functions a test binary of the tree calls
# from a shared library and no production binary names.  BINARIES sets
# PRODUCTION (the libraries, the programs and the plug-in) and TESTS (every
# other program or library the tree builds), as files.
#
# A production binary names a function by an undefined dynamic symbol (a
# call into another library) or by a dynamic relocation: a library's calls
# to its own exported functions go through its PLT, and its vtables, its
# moc code (slots, invokables, property accessors) and the function pointers
# it takes are relocated against them, so what the library reaches itself
# counts as well.  Names are compared demangled: a constructor's or
# destructor's variants (complete, base, deleting) are one function.
cmake_minimum_required(VERSION 3.25)
include(${BINARIES})

function(undefined_names file out)
  execute_process(COMMAND ${NM} -D --undefined-only -C --format=just-symbols ${file}
    OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${file}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(production "")
foreach(file IN LISTS PRODUCTION)
  undefined_names(${file} text)
  string(APPEND production "${text}")
  execute_process(COMMAND ${READELF} -rW -C ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${file}")
  endif()
  # offset, info, type, value, then "name + addend"; RELATIVE ones name nothing.
  string(REGEX MATCHALL "R_[A-Z0-9_]+ +[0-9a-f]+ [^\n]+ [+-] [0-9a-f]+\n" lines "${text}")
  string(JOIN "" lines ${lines})
  string(REGEX REPLACE "R_[A-Z0-9_]+ +[0-9a-f]+ ([^\n]+) [+-] [0-9a-f]+\n" "\\1\n" names "${lines}")
  string(APPEND production "${names}")
endforeach()
set(tests "")
foreach(file IN LISTS TESTS)
  undefined_names(${file} text)
  string(APPEND tests "${text}")
endforeach()

get_filename_component(dir ${OUT} DIRECTORY)
file(WRITE ${dir}/production-names.txt "${production}")
file(WRITE ${dir}/test-names.txt "${tests}")
foreach(set production test)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C sort -u -o ${dir}/${set}-names.txt ${dir}/${set}-names.txt
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sort failed on ${dir}/${set}-names.txt")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C comm -23 ${dir}/test-names.txt ${dir}/production-names.txt
  OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "comm failed on ${dir}")
endif()
list(LENGTH PRODUCTION production_count)
list(LENGTH TESTS test_count)
message(STATUS "${production_count} production binaries, ${test_count} test binaries read")
