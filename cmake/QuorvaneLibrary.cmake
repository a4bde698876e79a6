# quorvane_library(<Lib> <folder> [SOURCES ...] [INCLUDE_DIRS ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#
# A shared library built with hidden visibility: only what carries the
# library's macro <LIB>_EXPORT (header ${CMAKE_CURRENT_BINARY_DIR}/include/<folder>/Export.h)
# is visible to other libraries and programs.
#
# The sources are compiled once, into the OBJECT target <Lib>_internal.  Tests
# of a library's internals link <Lib>_internal (and never <Lib> or a library
# above it in the same program, which would load a second copy of its state);
# it links every library <Lib> links, publicly.
#
# quorvane_library_add(<Lib> ...) adds sources, include folders and links of a
# part that lives in another folder (platform/ into Tallomir, ...).
include(GenerateExportHeader)

# quorvane_unity(<target>)
# With QUORVANE_UNITY on (the default) a library's C++ sources are compiled
# a batch at a time: CMake writes unity_<n>_cxx.cxx files that #include up to
# QUORVANE_UNITY_BATCH of them, in the order listed (the globs sort them, so a
# batch holds neighbours of one folder).  The headers every source repeats are
# then parsed and their templates instantiated once per batch: most of the
# build's time.  New files need nothing; they join a batch.
#
# Sources of a batch share one translation unit: two that define the same
# name at file scope (in an anonymous namespace, or static) fail to compile
# with "redefinition of ...", which names both files.  Rename one, or keep a
# file out of the batches with, in the CMakeLists (or .cmake part) that
# creates its target:
#   set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Every tree builds so (cmake -DQUORVANE_UNITY=OFF for one file per unit), so
# a clash shows in the tree one works in, not first in CI.
option(QUORVANE_UNITY "Compile the libraries' sources in batches (unity build)" ON)
# 16 to a batch: a tenth less of the build than 8 (the test programs'
# headers, gtest's and Qt's, are instantiated half as often), and still
# batches enough for every core.
set(QUORVANE_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")
function(quorvane_unity target)
  if(QUORVANE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${QUORVANE_UNITY_BATCH})
    # A source's class that holds a type of its own anonymous namespace is
    # fine; GCC only sees the source as an included file here and warns.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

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
  endforeach()
  # The shared library keeps its private links to itself; the internal
  # target hands them on, as the tests of internals use the same headers.
  if(L_PRIVATE_LIBS)
    target_link_libraries(${name} PRIVATE ${L_PRIVATE_LIBS})
    target_link_libraries(${name}_internal PUBLIC ${L_PRIVATE_LIBS})
  endif()
endfunction()

function(quorvane_library name folder)
  string(TOUPPER ${name} upper)
  set_property(GLOBAL APPEND PROPERTY QUORVANE_LIBRARIES ${name})
  add_library(${name}_internal OBJECT)
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_internal>)
  set_target_properties(${name}_internal ${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  quorvane_unity(${name}_internal)
  # The objects are the library's own: they take the "building" side of Export.h.
  target_compile_definitions(${name}_internal PRIVATE ${name}_EXPORTS)
  generate_export_header(${name} BASE_NAME ${upper}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/${folder}/Export.h)
  quorvane_library_add(${name} INCLUDE_DIRS ${CMAKE_CURRENT_BINARY_DIR}/include ${ARGN})
endfunction()

# quorvane_check_exports(<Lib> MUST <names...> MUST_NOT <names...> [ALLOW <name=reason...>])
# A test that reads the library's dynamic symbols: the names of MUST (parts
# of its interface) are there, the names of MUST_NOT (its internals) are not
# (cmake/CheckExports.cmake).  Where the tree's binaries tell who calls what
# (see below), it also refuses every exported function that tests call and
# no production binary names; ALLOW lists the few the library exports on
# purpose though no production binary calls them, each with its reason.
function(quorvane_check_exports name)
  cmake_parse_arguments(E "" "" "MUST;MUST_NOT;ALLOW" ${ARGN})
  set(judge "-DNOT_JUDGED=${QUORVANE_EXPORTS_NOT_JUDGED}")
  if(QUORVANE_JUDGE_TEST_ONLY_EXPORTS)
    # Escaped: the entries stay one argument when judge is expanded.
    string(REPLACE ";" "\\;" allow "${E_ALLOW}")
    set(judge "-DTEST_ONLY=${CMAKE_BINARY_DIR}/exports/test-only.txt" "-DALLOW=${allow}")
  endif()
  add_test(NAME ${name}_exports
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${name}>
            "-DMUST=${E_MUST}" "-DMUST_NOT=${E_MUST_NOT}" ${judge} -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
  set_tests_properties(${name}_exports PROPERTIES LABELS service)
  if(QUORVANE_JUDGE_TEST_ONLY_EXPORTS)
    set_tests_properties(${name}_exports PROPERTIES FIXTURES_REQUIRED quorvane_export_references)
    get_property(deferred GLOBAL PROPERTY QUORVANE_EXPORT_REFERENCES_DEFERRED)
    if(NOT deferred)
      # Once every folder is read, the binaries are known.
      set_property(GLOBAL PROPERTY QUORVANE_EXPORT_REFERENCES_DEFERRED ON)
      cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quorvane_export_references)
    endif()
  endif()
endfunction()

# Who calls a library's function is read from the binaries of a tree that
# builds every production binary (QUORVANE_GUI) with g++ and no sanitizer:
# clang folds an exported function into its callers in the same unit, and
# AddressSanitizer's frames name their own function, so there the binaries
# do not tell what the code calls.  The plain tree (scripts/test.sh --plain,
# CI) judges.
set(QUORVANE_JUDGE_TEST_ONLY_EXPORTS OFF)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QUORVANE_EXPORTS_NOT_JUDGED "built by ${CMAKE_CXX_COMPILER_ID}, the plain g++ tree judges")
elseif(QUORVANE_SANITIZE)
  set(QUORVANE_EXPORTS_NOT_JUDGED "a ${QUORVANE_SANITIZE} sanitizer tree, the plain tree judges")
elseif(NOT QUORVANE_GUI)
  set(QUORVANE_EXPORTS_NOT_JUDGED "the GUI binaries are not built here, the plain tree judges")
else()
  set(QUORVANE_JUDGE_TEST_ONLY_EXPORTS ON)
endif()

# The programs of the system and the plug-in; with the libraries
# (quorvane_library) they are the production binaries.  Everything else the
# tree builds (test programs, probes, fuzz replays, the stand-in service) is
# a test binary.
set(QUORVANE_PROGRAMS quorvane quorvane-drivers quorvane-decoder Remvale Zeptaris Gossamine Pyrrowin
    quorvane-no-svg-reader)

function(quorvane_binary_targets dir out)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT excluded)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    quorvane_binary_targets(${subdir} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The test every <Lib>_exports needs first: the names tests call and no
# production binary names (cmake/ExportReferences.cmake).
function(quorvane_export_references)
  quorvane_binary_targets(${PROJECT_SOURCE_DIR} targets)
  get_property(libraries GLOBAL PROPERTY QUORVANE_LIBRARIES)
  set(production "")
  set(tests "")
  foreach(target ${targets})
    if(target IN_LIST libraries OR target IN_LIST QUORVANE_PROGRAMS)
      list(APPEND production "$<TARGET_FILE:${target}>")
    else()
      list(APPEND tests "$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/exports)
  file(GENERATE OUTPUT ${dir}/binaries.cmake CONTENT
       "set(PRODUCTION \"${production}\")\nset(TESTS \"${tests}\")\n")
  add_test(NAME export_references
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DREADELF=${CMAKE_READELF} -DBINARIES=${dir}/binaries.cmake
            -DOUT=${dir}/test-only.txt -P ${PROJECT_SOURCE_DIR}/cmake/ExportReferences.cmake)
  set_tests_properties(export_references PROPERTIES FIXTURES_SETUP quorvane_export_references LABELS service)
endfunction()

# quorvane_library_pch(<Lib> CORE|WIDGETS [<header>...])
# With QUORVANE_PCH on (scripts/test.sh turns it on for its trees), the
# library's C++ sources start from a precompiled header: the standard headers,
# and Qt's core classes (CORE) or core and widget classes (WIDGETS), and the
# outside headers named after them (e.g. <qcustomplot.h>).  Parsing
# these is most of a compile in the libraries that use Qt.  Off by default:
# ccache caches such compiles only with CCACHE_SLOPPINESS as test.sh sets it.
option(QUORVANE_PCH "Precompiled headers for the big libraries" OFF)
set(QUORVANE_PCH_STD <algorithm> <atomic> <chrono> <functional> <list> <map> <memory> <mutex> <set>
    <string> <unordered_map> <utility> <vector>)
set(QUORVANE_PCH_CORE <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
    <QMap> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QVariant> <QVector>)
set(QUORVANE_PCH_WIDGETS <QApplication> <QEvent> <QFont> <QFontMetrics> <QHBoxLayout> <QIcon> <QLabel>
    <QMouseEvent> <QPainter> <QPixmap> <QPushButton> <QScrollArea> <QScrollBar> <QVBoxLayout> <QWidget>)
function(quorvane_library_pch name set)
  if(NOT QUORVANE_PCH)
    return()
  endif()
  set(headers ${QUORVANE_PCH_STD} ${QUORVANE_PCH_CORE})
  if(set STREQUAL "WIDGETS")
    list(APPEND headers ${QUORVANE_PCH_WIDGETS})
  endif()
  list(APPEND headers ${ARGN})
  # (C++ sources only in these libraries: no language guard needed.)
  target_precompile_headers(${name}_internal PRIVATE ${headers})
endfunction()
