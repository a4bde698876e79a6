#pragma once

// Internal and unused: the Explorer context menu of a set of files.  Linux
// file managers have no such interface, so this is the least form: it
// collects the files and never finds a menu to run a command from.
#include <string>
#include <vector>

namespace common {

class __attribute__((visibility("hidden"))) CShellContextMenu {
 public:
  CShellContextMenu() = default;
  virtual ~CShellContextMenu();
  CShellContextMenu(const CShellContextMenu&) = delete;
  CShellContextMenu& operator=(const CShellContextMenu&) = delete;

  void SetObjects(const std::wstring& path);
  void SetObjects(const std::vector<std::wstring>& paths);
  // False: there is no context menu to invoke a command of.
  bool InvokeCommand(int command_id);

 private:
  int item_count_ = 0;
  bool owns_folder_ = false;
  std::wstring parent_folder_;
  std::vector<std::wstring> items_;
};

}  // namespace common
