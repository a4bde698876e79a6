/*
 * Records a set of paths as one parent folder plus bare file names, and turns down every command.
 */
#include "ShellContextMenu.h"

namespace common {

CShellContextMenu::~CShellContextMenu() = default;

void CShellContextMenu::SetObjects(const std::wstring& path) { SetObjects(std::vector<std::wstring>{path}); }

void CShellContextMenu::SetObjects(const std::vector<std::wstring>& paths) {
  items_.clear();
  item_count_ = static_cast<int>(paths.size());
  // The first path alone sets the parent folder; an empty list leaves the previous one in place
  // while items_ is emptied.
  if (!paths.empty()) {
    const std::size_t cut = paths.front().find_last_of(L"/\\");
    parent_folder_ = cut == std::wstring::npos ? std::wstring() : paths.front().substr(0, cut);
  }
  for (const std::wstring& p : paths) {
    const std::size_t cut = p.find_last_of(L"/\\");
    items_.push_back(cut == std::wstring::npos ? p : p.substr(cut + 1));
  }
  owns_folder_ = true;
}

bool CShellContextMenu::InvokeCommand(int) { return false; }

}  // namespace common
