# The wizards offscreen against the local service, and the program's modes
# as a child process.
quorvane_add_test(remvale_wizard_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WizardSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/ProgressTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/InstallWizardTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UninstallWizardTest.cpp
  LIBS remvale_core Qt5::Test
  GUI
  ENV QUORVANE_TIME_SCALE=0.001)
add_dependencies(remvale_wizard_test quorvane-localservice)

quorvane_add_test(remvale_program_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WizardSupport.cpp ${CMAKE_CURRENT_LIST_DIR}/ProgramTest.cpp
  LIBS remvale_core Qt5::Test
  GUI
  ENV QUORVANE_TIME_SCALE=0.001)
add_dependencies(remvale_program_test Remvale)
target_compile_definitions(remvale_program_test PRIVATE REMVALE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# The client installed, started, updated and removed end to end from the real
# package under a virtual X server, in the plain tree and in the AddressSanitizer
# tree CI runs (its programs then run with the tests' sanitizer options).  The
# package is made first, as a fixture of its own.
if(QUORVANE_SANITIZE STREQUAL "" OR QUORVANE_SANITIZE STREQUAL "address")
  add_test(NAME remvale_e2e_package COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target package)
  set_tests_properties(remvale_e2e_package PROPERTIES FIXTURES_SETUP remvale_package LABELS "gui;e2e" TIMEOUT 600)
  # Its steps took 2, 18, 16, 52, 37, 17 and 0 s (151 s in all) on two loaded
  # cores under ASan; each step's limit is about four times its figure, and
  # this limit is above their sum, so a step's own limit names it first.
  add_test(NAME remvale_e2e COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e.sh ${CMAKE_BINARY_DIR})
  quorvane_test_env(e2e_env)
  list(FILTER e2e_env INCLUDE REGEX "^(ASAN|LSAN)_OPTIONS=")
  set_tests_properties(remvale_e2e PROPERTIES FIXTURES_REQUIRED remvale_package LABELS "gui;e2e" TIMEOUT 900
                       ENVIRONMENT "${e2e_env}")
endif()
