# cmake -DNM=<nm> -DLIBRARY=<file> -DMUST=<a;b> -DMUST_NOT=<c;d> -P CheckExports.cmake
#
# Fails when the library's dynamic symbol table (nm -D --defined-only -C)
# lacks a name of MUST or holds a name of MUST_NOT (plain substrings).  Every
# library also refuses the names test hooks are given: anything of a
# `testing` namespace, a name with "ForTest", a test seam
# (quorvane_*_test_seam).  A function only tests call under another name is
# not found here.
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
if(NOT failed)
  message(STATUS "${LIBRARY}: interface exported, internals hidden")
endif()
