# quorvane_add_test(<name> SOURCES <files...> [LIBS <targets...>] [QT] [GUI] [ENV <VAR=value...>]
#                   [TIMEOUT <seconds>] [ALSO_ENV <VAR=value...>])
#
# One GoogleTest program, run by CTest.  Every test case gets a fresh temporary
# HOME and XDG folders (see tests/support/TestMain.cpp).  QT gives the program a
# QCoreApplication, GUI a QApplication on the offscreen platform; GUI tests
# carry the label "gui"; a tree with QUORVANE_GUI off (the ThreadSanitizer
# run) neither builds nor runs them.
# ENV adds environment settings; ALSO_ENV registers the same program a second
# time as "<name>_alt" with those settings on top (for instance another TZ).
# The environment every test program runs with (sanitizer options, offscreen
# Qt, a zone that is not China's).
function(quorvane_test_env out)
  set(${out} "QT_QPA_PLATFORM=offscreen" "TZ=America/New_York"
      "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp"
      "ASAN_OPTIONS=detect_leaks=1" "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
      "QUORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
      PARENT_SCOPE)
endfunction()

# A test program's CTest limit: only a hang should meet it. Waits inside a
# test give up on their own (testsupport::WaitLimit()); under ASan, with
# twice the cores' tests running beside a CPU hog, a busy GUI program ran
# past four minutes.
set(QUORVANE_TEST_TIMEOUT 600)

# With QUORVANE_PCH the test programs of one kind (GUI, QT, plain) share one
# precompiled header of GoogleTest, the standard headers and, for GUI and QT,
# Qt's core (and widget) classes, made once by quorvane_testpch_<kind> with the
# same options (GCC reads the header's text instead where a program's
# definitions do not fit it).  The market views' tests (kind "charts") add
# QCustomPlot's header, which alone took some 5 s of CPU in each of them.
# The fuzz replays (kinds "replay-gui" and "replay") take the standard and Qt
# headers without GoogleTest's: a replay is one source, and gtest's and
# gmock's headers cost it more than they spare.
function(quorvane_test_pch name kind)
  set(pch quorvane_testpch_${kind})
  if(NOT TARGET ${pch})
    add_library(${pch} OBJECT ${PROJECT_SOURCE_DIR}/tests/support/TestPch.cpp)
    target_compile_options(${pch} PRIVATE ${QUORVANE_TEST_COMPILE_OPTIONS})
    set(headers <gtest/gtest.h> <gmock/gmock.h> ${QUORVANE_PCH_STD})
    if(kind STREQUAL "replay-gui")
      target_link_libraries(${pch} PRIVATE Qt5::Widgets)
      set(headers ${QUORVANE_PCH_STD} ${QUORVANE_PCH_CORE} ${QUORVANE_PCH_WIDGETS})
    elseif(kind STREQUAL "replay")
      target_link_libraries(${pch} PRIVATE Qt5::Core)
      set(headers ${QUORVANE_PCH_STD} ${QUORVANE_PCH_CORE})
    elseif(kind STREQUAL "gui")
      target_link_libraries(${pch} PRIVATE quorvane_testmain_gui Qt5::Widgets Qt5::Test)
      list(APPEND headers ${QUORVANE_PCH_CORE} ${QUORVANE_PCH_WIDGETS})
    elseif(kind STREQUAL "charts")
      # Qt Test's header asks whether Qt Network is there, and the market
      # views always bring it: the header is made with it too.
      target_link_libraries(${pch} PRIVATE quorvane_testmain_gui Qt5::Widgets Qt5::Test Qt5::Network
                            QCustomPlot::QCustomPlot Boost::headers)
      list(APPEND headers ${QUORVANE_PCH_CORE} ${QUORVANE_PCH_WIDGETS} <QSignalSpy> <QTest>
           <qcustomplot.h> <boost/function.hpp>)
    elseif(kind STREQUAL "qt")
      target_link_libraries(${pch} PRIVATE quorvane_testmain_qt Qt5::Core)
      list(APPEND headers ${QUORVANE_PCH_CORE})
    else()
      # Made with -fPIC as every plain program compiles (see below): GCC
      # refuses a header made with other position-independence settings.
      target_link_libraries(${pch} PRIVATE quorvane_testmain)
    endif()
    target_precompile_headers(${pch} PRIVATE ${headers})
  endif()
  target_precompile_headers(${name} REUSE_FROM ${pch})
  if(kind STREQUAL "plain")
    # Programs that link a Qt library get -fPIC from Qt's targets, the others
    # -fPIE; one setting for all lets every one of them use the header.
    target_compile_options(${name} PRIVATE -fPIC)
  endif()
endfunction()

# With QUORVANE_TEST_BUNDLES on (the default), the test programs of one folder
# and kind that link the same internal libraries are compiled and linked as
# one program, a "bundle" (<folder>_<kind>_bundle[N]): the headers, the
# precompiled header and the templates a test instantiates are then compiled
# once per batch of QUORVANE_UNITY_BATCH sources instead of once per program,
# and the bundle links once.  Each program stays a test of its own in CTest,
# with its name, environment, limit and labels: bin/<program> is a hard link
# to the bundle, which, started under that name, runs the program's own
# suites (unless given --gtest_filter) and sets up only the global
# environments of the program's sources (QUORVANE_TEST_ENVIRONMENT,
# testsupport/TestEnvironment.h); a table generated into the bundle holds
# both.  The program's name stays a target, so later lines may still add
# include folders, definitions, links and dependencies to it; they go to
# its bundle.
# Two programs of one bundle may not share a suite name (the later one opens
# another bundle), and <bundle>_suites fails if the bundle holds a test that
# no program's filter runs.  ALONE keeps a program out of any bundle (it
# defines its own application class, for instance).
option(QUORVANE_TEST_BUNDLES "Compile and link a folder's test programs of one kind together" ON)

# The suites a program's sources define (TEST, TEST_F, TEST_P, TYPED_TEST...).
function(quorvane_test_suites out)
  set(suites "")
  foreach(source ${ARGN})
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    file(STRINGS ${source} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
    foreach(line ${lines})
      if(line MATCHES "^[ \t]*[A-Z_]+[ \t]*\\([ \t]*([A-Za-z0-9_]+)")
        list(APPEND suites ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} ${suites} PARENT_SCOPE)
endfunction()

# Once a folder's lines are read: what its programs' later lines added goes
# to their bundles.
function(quorvane_finish_bundles)
  get_property(bundles DIRECTORY PROPERTY QUORVANE_TEST_BUNDLES_HERE)
  foreach(bundle ${bundles})
    get_property(members TARGET ${bundle} PROPERTY QUORVANE_MEMBERS)
    get_property(suites TARGET ${bundle} PROPERTY QUORVANE_SUITES)
    foreach(member ${members})
      foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS LINK_LIBRARIES)
        get_target_property(values ${member} ${property})
        if(values)
          set_property(TARGET ${bundle} APPEND PROPERTY ${property} ${values})
        endif()
      endforeach()
      get_target_property(depends ${member} MANUALLY_ADDED_DEPENDENCIES)
      if(depends)
        add_dependencies(${bundle} ${depends})
      endif()
      get_target_property(automoc ${member} AUTOMOC)
      if(automoc)
        set_target_properties(${bundle} PROPERTIES AUTOMOC ON)
      endif()
    endforeach()
    # Which program the bundle runs as: its suites and its sources, by name.
    get_property(table TARGET ${bundle} PROPERTY QUORVANE_TABLE)
    string(REPLACE ";" "" table "${table}")
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${bundle}_programs.cpp CONTENT
"// Generated by quorvane_add_test: the test programs of this bundle.
#include \"testsupport/TestEnvironment.h\"

const testsupport::BundleProgram quorvane_bundle_programs[] = {
${table}  {nullptr, nullptr, nullptr},
};
" @ONLY)
    target_sources(${bundle} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${bundle}_programs.cpp)
    string(REPLACE ";" "," suite_list "${suites}")
    get_property(labels TARGET ${bundle} PROPERTY QUORVANE_LABELS)
    add_test(NAME ${bundle}_suites COMMAND ${bundle})
    quorvane_test_env(env)
    set_tests_properties(${bundle}_suites PROPERTIES
      ENVIRONMENT "${env};QUORVANE_TEST_SUITES_OF_BUNDLE=${suite_list}" TIMEOUT 60 LABELS "${labels}")
  endforeach()
endfunction()

# Finds or opens the bundle of a program: <out> names it.
function(quorvane_test_bundle out kind main suites libs)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" folder "${folder}")
  set(internal "")
  foreach(lib ${libs})
    if(lib MATCHES "_internal$")
      list(APPEND internal ${lib})
    endif()
  endforeach()
  list(SORT internal)
  # The market views' Qt and GUI programs share a header but not a main.
  string(REPLACE ";" "," key "${kind}:${main}:${internal}")
  get_property(bundles DIRECTORY PROPERTY QUORVANE_TEST_BUNDLES_HERE)
  set(count 0)
  foreach(bundle ${bundles})
    get_property(bundle_key TARGET ${bundle} PROPERTY QUORVANE_KEY)
    if(NOT bundle_key STREQUAL key)
      continue()
    endif()
    math(EXPR count "${count} + 1")
    get_property(taken TARGET ${bundle} PROPERTY QUORVANE_SUITES)
    set(clash OFF)
    foreach(suite ${suites})
      if(suite IN_LIST taken)
        set(clash ON)
      endif()
    endforeach()
    if(NOT clash)
      set(${out} ${bundle} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  # A new bundle: named by folder and kind, numbered after the first.
  set(bundle ${folder}_${kind}_bundle)
  set(n 1)
  while(TARGET ${bundle})
    math(EXPR n "${n} + 1")
    set(bundle ${folder}_${kind}_bundle${n})
  endwhile()
  add_executable(${bundle})
  set_target_properties(${bundle} PROPERTIES QUORVANE_KEY "${key}" QUORVANE_MEMBERS "" QUORVANE_SUITES "")
  target_compile_options(${bundle} PRIVATE ${QUORVANE_TEST_COMPILE_OPTIONS})
  quorvane_unity(${bundle})
  if(QUORVANE_PCH)
    quorvane_test_pch(${bundle} ${kind})
  endif()
  if(NOT bundles)
    cmake_language(DEFER CALL quorvane_finish_bundles)
  endif()
  set_property(DIRECTORY APPEND PROPERTY QUORVANE_TEST_BUNDLES_HERE ${bundle})
  set(${out} ${bundle} PARENT_SCOPE)
endfunction()

function(quorvane_add_test name)
  cmake_parse_arguments(T "GUI;QT;ALONE" "TIMEOUT" "SOURCES;LIBS;ENV;ALSO_ENV" ${ARGN})
  # The tree without the widget libraries (ThreadSanitizer's) runs no GUI
  # test: it does not build them either.
  if(T_GUI AND NOT QUORVANE_GUI)
    return()
  endif()
  if(T_GUI)
    # Qt5::Test on every GUI program: its definitions are the shared
    # precompiled header's, which GCC refuses where they differ.
    set(main quorvane_testmain_gui Qt5::Test)
    set(kind gui)
  elseif(T_QT)
    set(main quorvane_testmain_qt)
    set(kind qt)
  else()
    set(main quorvane_testmain)
    set(kind plain)
  endif()
  if((T_GUI OR T_QT) AND TARGET QCustomPlot::QCustomPlot
     AND ("Charvella_internal" IN_LIST T_LIBS OR "Charvella" IN_LIST T_LIBS))
    # The market views' header has QCustomPlot's and Qt Test's.
    list(APPEND main Qt5::Test)
    set(kind charts)
  endif()
  set(sources "")
  foreach(source ${T_SOURCES})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${source})
  endforeach()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${QUORVANE_TEST_TIMEOUT})
  endif()
  quorvane_test_env(env)
  list(APPEND env ${T_ENV})
  set(labels service)
  if(T_GUI)
    set(labels gui)
  endif()

  set(command ${name})
  if(QUORVANE_TEST_BUNDLES AND NOT T_ALONE AND NOT "${T_ENV}" MATCHES "GTEST_FILTER")
    quorvane_test_suites(suites ${sources})
    if(NOT suites)
      message(FATAL_ERROR "${name}: no test suite found in its sources")
    endif()
    quorvane_test_bundle(bundle ${kind} "${main}" "${suites}" "${T_LIBS}")
    set_property(TARGET ${bundle} PROPERTY QUORVANE_LABELS ${labels})
    target_sources(${bundle} PRIVATE ${sources})
    set_property(TARGET ${bundle} APPEND PROPERTY QUORVANE_MEMBERS ${name})
    set_property(TARGET ${bundle} APPEND PROPERTY QUORVANE_SUITES ${suites})
    # The program's own target holds nothing to build; what later lines add
    # to it is handed to the bundle once the folder is read.
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/support/BundleMember.cpp)
    target_link_libraries(${name} PRIVATE ${main} ${T_LIBS} tallomir_testhooks fendrel_testhooks)
    set(filter "")
    foreach(suite ${suites})
      string(APPEND filter "${suite}.*:${suite}/*:*/${suite}.*:*/${suite}/*:")
    endforeach()
    string(REPLACE ";" "," listed "${sources}")
    set_property(TARGET ${bundle} APPEND PROPERTY QUORVANE_TABLE
                 "  {\"${name}\", \"${filter}\", \"${listed}\"},\n")
    # The program runs under its own name (a hard link to the bundle): the
    # code under test names logs and folders after the running program.
    add_custom_command(TARGET ${bundle} POST_BUILD
      COMMAND ln -f $<TARGET_FILE:${bundle}> $<TARGET_FILE_DIR:${bundle}>/${name} VERBATIM)
    set(command $<TARGET_FILE_DIR:${bundle}>/${name})
  else()
    add_executable(${name} ${sources})
    # Fendrel's and Tallomir's test hooks (static libraries: only a program that calls one
    # takes them in).
    target_link_libraries(${name} PRIVATE ${main} ${T_LIBS} tallomir_testhooks fendrel_testhooks)
    target_compile_options(${name} PRIVATE ${QUORVANE_TEST_COMPILE_OPTIONS})
    quorvane_unity(${name})
    if(QUORVANE_PCH)
      quorvane_test_pch(${name} ${kind})
    endif()
  endif()

  add_test(NAME ${name} COMMAND ${command})
  # "Running 0 tests": a filter that selects nothing would pass silently.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT}
                       LABELS "${labels}" FAIL_REGULAR_EXPRESSION "Running 0 tests")
  if(T_ALSO_ENV)
    # Same program again under other settings, e.g. ALSO_ENV TZ=Asia/Shanghai.
    add_test(NAME ${name}_alt COMMAND ${command})
    set_tests_properties(${name}_alt PROPERTIES ENVIRONMENT "${env};${T_ALSO_ENV}" TIMEOUT ${T_TIMEOUT}
                         LABELS "${labels}" FAIL_REGULAR_EXPRESSION "Running 0 tests")
  endif()
endfunction()
