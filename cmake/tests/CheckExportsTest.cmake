# cmake -DNM=<nm> -DLIBRARY=<libFendrel.so> -DWORK=<dir> -P CheckExportsTest.cmake
#
# CheckExports.cmake on Fendrel's own symbol table, with lists of functions
# "only tests call" written here: it refuses such an export whatever its
# name, takes an allowance with its reason, and refuses an allowance that
# is not needed or gives no reason.
cmake_minimum_required(VERSION 3.25)
set(check ${CMAKE_CURRENT_LIST_DIR}/../CheckExports.cmake)
file(MAKE_DIRECTORY ${WORK})

execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY} OUTPUT_VARIABLE symbols)
foreach(name "T CloseProgramLog\n" "T base::CurrentThreadId()\n")
  string(FIND "${symbols}" "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} no longer exports ${name}: pick another function for the cases")
  endif()
endforeach()

# case name | test-only lines (comma-separated) | ALLOW | passes | output that must show
set(cases
  "plain name|CloseProgramLog||NO|exports functions only tests call:.*CloseProgramLog"
  "with arguments|base::CurrentThreadId()||NO|base::CurrentThreadId\\(\\)"
  "allowed|base::CurrentThreadId()|base::CurrentThreadId=the reason|YES|interface exported"
  "not exported|base::NoSuchFunction()||YES|interface exported"
  "allowance unused|NoSuchFunction()|CloseProgramLog=the reason|NO|ALLOW names CloseProgramLog.*drop the entry"
  "allowance without reason|CloseProgramLog|CloseProgramLog|NO|gives no reason")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 title)
  list(GET fields 1 lines)
  list(GET fields 2 allow)
  list(GET fields 3 passes)
  list(GET fields 4 shown)
  string(REPLACE "," "\n" lines "${lines}")
  file(WRITE ${WORK}/test-only.txt "${lines}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DNM=${NM} -DLIBRARY=${LIBRARY} -DTEST_ONLY=${WORK}/test-only.txt
                          "-DALLOW=${allow}" -P ${check}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
  if(rc EQUAL 0)
    set(passed YES)
  else()
    set(passed NO)
  endif()
  if(NOT passed STREQUAL passes OR NOT said MATCHES "${shown}")
    string(APPEND failures "\n  ${title}: passed ${passed} (want ${passes}): ${said}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "CheckExports.cmake:${failures}")
endif()
