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
