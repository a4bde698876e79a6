# cmake -DNM=<nm> -DLIBRARY=<file> -DMUST=<a;b> -DMUST_NOT=<c;d>
#       [-DTEST_ONLY=<file> -DALLOW=<name=reason;...> | -DNOT_JUDGED=<why>] -P CheckExports.cmake
#
# Fails when the library's dynamic symbol table (nm -D --defined-only -C)
# lacks a name of MUST or holds a name of MUST_NOT (plain substrings).  Every
# library also refuses the names test hooks are given: anything of a
# `testing` namespace, a name with "ForTest", a test seam
# (quorvane_*_test_seam).
#
# With TEST_ONLY (the functions tests call and no production binary names,
# from ExportReferences.cmake) it also refuses every function the library
# exports that is among them, whatever its name: what only tests reach is
# not the library's interface.  ALLOW names the few the library exports on
# purpose though no production binary calls them (a generated interface
# kept whole), each "name=reason" (the name as nm -C shows it, without its
# arguments); an entry the library no longer needs fails too.  Without
# TEST_ONLY the tree cannot tell who calls what, and NOT_JUDGED says why.
cmake_minimum_required(VERSION 3.25)
list(APPEND MUST_NOT "testing::" "ForTest" "_test_seam")
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(failed FALSE)
foreach(name IN LISTS MUST)
  string(FIND "${symbols}" "${name}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${LIBRARY} does not export ${name}")
    set(failed TRUE)
  endif()
endforeach()
foreach(name IN LISTS MUST_NOT)
  string(FIND "${symbols}" "${name}" at)
  if(NOT at EQUAL -1)
    message(SEND_ERROR "${LIBRARY} exports an internal: ${name}")
    set(failed TRUE)
  endif()
endforeach()

# A function's name without its arguments and ABI tags: what ALLOW lists.
function(bare_name signature out)
  string(REGEX REPLACE "\\[abi:[a-z0-9]+\\]" "" name "${signature}")
  string(FIND "${name}" "(" open)
  if(NOT open EQUAL -1)
    string(SUBSTRING "${name}" 0 ${open} name)
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

if(TEST_ONLY)
  set(allowed "")
  foreach(entry IN LISTS ALLOW)
    if(NOT entry MATCHES "^([^=]+)=(.+)$")
      message(SEND_ERROR "ALLOW entry \"${entry}\" gives no reason (name=reason)")
      set(failed TRUE)
      continue()
    endif()
    list(APPEND allowed "${CMAKE_MATCH_1}")
  endforeach()
  set(used_allowances "")
  set(test_only_exports "")
  file(READ ${TEST_ONLY} test_only)
  set(test_only "\n${test_only}")
  string(REGEX MATCHALL "\n[0-9a-f]+ [TWi] [^\n]+" functions "\n${symbols}")
  foreach(line IN LISTS functions)
    string(REGEX REPLACE "^\n[0-9a-f]+ [TWi] " "" function "${line}")
    string(FIND "${test_only}" "\n${function}\n" at)
    if(at EQUAL -1)
      continue()
    endif()
    bare_name("${function}" name)
    if(name IN_LIST allowed)
      list(APPEND used_allowances "${name}")
    else()
      # (once: a constructor's or destructor's variants show alike)
      string(FIND "${test_only_exports}" "\n  ${function}\n" listed)
      if(listed EQUAL -1)
        string(APPEND test_only_exports "\n  ${function}\n")
      endif()
    endif()
  endforeach()
  if(test_only_exports)
    string(REPLACE "\n\n" "\n" test_only_exports "${test_only_exports}")
    message(SEND_ERROR "${LIBRARY} exports functions only tests call:${test_only_exports}"
      "Keep each hidden (no export macro, or <LIB>_NO_EXPORT on a member): a test of the library's "
      "internals links <Lib>_internal, a test above reaches a hook through the library's test seam "
      "(cmake/README.md).")
    set(failed TRUE)
  endif()
  foreach(name IN LISTS allowed)
    if(NOT name IN_LIST used_allowances)
      message(SEND_ERROR "ALLOW names ${name}, which no test alone calls from ${LIBRARY} now: drop the entry")
      set(failed TRUE)
    endif()
  endforeach()
endif()
if(NOT TEST_ONLY AND NOT_JUDGED)
  message(STATUS "${LIBRARY}: functions only tests call not looked for: ${NOT_JUDGED}")
endif()
if(NOT failed)
  message(STATUS "${LIBRARY}: interface exported, internals hidden")
endif()
