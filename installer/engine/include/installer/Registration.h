#pragma once

// Paths of the installer and the registration of an installed client: the
// uninstall entry (in the registry stand-in, where the client reads its
// version), the start-at-login entry and the menu and desktop entries.
#include <QString>
#include <string>

namespace installer {

// Joins with one "/" ("\" counts as a separator and becomes "/"): an empty
// folder gives the path alone, an empty path the folder with "/" at its end.
QString JoinPath(const QString& folder, const QString& path);
// "<folder>/Remvale", else "<folder>/Zeptaris", else empty (each miss logged).
QString GetUninstallProgramPath(const QString& folder);
// True when `path` lies strictly inside `folder`, links resolved as far as
// they exist.
bool IsInsideFolder(const QString& path, const QString& folder);

// Made on the stack for each use.
class RegistryManager {
 public:
  RegistryManager();

  // The start-at-login entry, whatever its content.
  bool IsAutoRun() const;
  // Sets it to the program path in double quotes.
  void RegisterAutoRun(const QString& program) const;
  void UnregisterAutoRun() const;
  // Removes it only when its program lies in `install_dir`.
  void UnregisterAutoRunOf(const QString& install_dir) const;

  // Writes the uninstall entry; skipped (logged) with an empty uninstaller.
  void RegisterUninstaller(QString uninstaller, QString icon, QString install_dir) const;
  void UnregisterUninstaller() const;
  // Removes the entry only when it names `install_dir`.
  void UnregisterUninstallerOf(const QString& install_dir) const;

  void AddDesktopShortcut(const QString& install_dir) const;
  void AddProgramShortcuts(const QString& install_dir) const;
  // DeleteShortCut for `install_dir`.
  void UnregisterShortcut(const QString& install_dir) const;

  const QString& RunKey() const { return m_run_key; }
  const QString& ProgramValueName() const { return m_program_value; }
  const QString& UninstallKey() const { return m_uninstall_key; }
  // The uninstall key joined with "Quorvane".
  QString UninstallEntryKey() const;

 private:
  QString m_run_key;
  QString m_program_value;
  QString m_uninstall_key;
};

// The desktop entry of the main program.
void CreateDesktopShortcut(const std::wstring& install_dir);
// The menu folder "Quorvane" with the main program and the uninstaller
// ("Remvale -ul"; skipped, logged, without an uninstaller); quick launch is
// a no-op.
void CreateProgramShortCut(const std::wstring& install_dir);
// Removes the menu and desktop entries whose program lies in `install_dir`,
// and the menu folder when nothing else is left in it (the product's icons
// with it); pins and quick launch are no-ops.
void DeleteShortCut(const QString& install_dir);

// The product's icon in the user's hicolor theme at each size the program
// carries (taken from its resources; a program without them writes none),
// which every entry above names.
constexpr int kProductIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
QString ProductIconFile(int size);
void InstallProductIcons();

}  // namespace installer
