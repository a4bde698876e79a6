#pragma once

class QApplication;

namespace testsupport {

// Creates the application object of a GUI test program before the first
// test runs.  The entry point's default makes a plain QApplication; a test
// program that must run under another application class (one derived from
// QApplication) defines this function in one of its own files.
QApplication* MakeTestApplication(int& argc, char** argv);

}  // namespace testsupport
