#pragma once

// The installer program: the install and uninstall wizards, the silent update
// and the two old-generation migrations, chosen by the command line.
#include <QString>

#include <string>
#include <vector>

namespace installer {

// The lock that keeps two setup programs from working at once.
extern const wchar_t* const kSetupMutexName;

// Unpacks "res.zip" of `folder` into it; false (logged) when that failed.
bool UnpackResources(const QString& folder);
// Qt's Chinese texts for its own dialogs and the wizard's texts that pass
// through tr(); the application object exists.
void InstallTranslations();
// Reads the arguments (the program first) and runs the mode they choose;
// the application object exists.  `alone` is false while another setup
// program holds the lock: a mode then stops at once.
int RunModes(const std::vector<std::wstring>& arguments, bool alone);
// The whole program.
int Main(int argc, char** argv);

}  // namespace installer
