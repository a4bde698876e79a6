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
function(quorvane_test_pch name kind)
  set(pch quorvane_testpch_${kind})
  if(NOT TARGET ${pch})
    add_library(${pch} OBJECT ${PROJECT_SOURCE_DIR}/tests/support/TestPch.cpp)
    target_compile_options(${pch} PRIVATE ${QUORVANE_TEST_COMPILE_OPTIONS})
    set(headers <gtest/gtest.h> <gmock/gmock.h> ${QUORVANE_PCH_STD})
    if(kind STREQUAL "gui")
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

function(quorvane_add_test name)
  cmake_parse_arguments(T "GUI;QT" "TIMEOUT" "SOURCES;LIBS;ENV;ALSO_ENV" ${ARGN})
  # The tree without the widget libraries (ThreadSanitizer's) runs no GUI
  # test: it does not build them either.
  if(T_GUI AND NOT QUORVANE_GUI)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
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
  # Tallomir's test hooks (a static library: only a program that calls one
  # takes them in).
  target_link_libraries(${name} PRIVATE ${main} ${T_LIBS} tallomir_testhooks)
  target_compile_options(${name} PRIVATE ${QUORVANE_TEST_COMPILE_OPTIONS})
  quorvane_unity(${name})
  if(QUORVANE_PCH)
    if((T_GUI OR T_QT) AND TARGET QCustomPlot::QCustomPlot
       AND ("Charvella_internal" IN_LIST T_LIBS OR "Charvella" IN_LIST T_LIBS))
      # The header's definitions include Qt Test's.
      target_link_libraries(${name} PRIVATE Qt5::Test)
      set(kind charts)
    endif()
    quorvane_test_pch(${name} ${kind})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${QUORVANE_TEST_TIMEOUT})
  endif()
  quorvane_test_env(env)
  list(APPEND env ${T_ENV})
  set(labels service)
  if(T_GUI)
    set(labels gui)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT} LABELS "${labels}")
  if(T_ALSO_ENV)
    # Same program again under other settings, e.g. ALSO_ENV TZ=Asia/Shanghai.
    add_test(NAME ${name}_alt COMMAND ${name})
    set_tests_properties(${name}_alt PROPERTIES ENVIRONMENT "${env};${T_ALSO_ENV}" TIMEOUT ${T_TIMEOUT} LABELS "${labels}")
  endif()
endfunction()
