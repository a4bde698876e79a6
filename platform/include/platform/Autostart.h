#pragma once

// Start with the session: XDG autostart entries in $XDG_CONFIG_HOME/autostart,
// one per Windows "Run" value.  The value's name names the file
// ("Hollorin.Quorvane.exe" -> Hollorin.Quorvane.exe.desktop) and its Windows
// command line (program path, quoted or not, and arguments) becomes the Exec
// line; the original text is kept in the file so it reads back unchanged.
#include <string>
#include <vector>

#include "platform/Export.h"

namespace platform {
namespace autostart {

TALLOMIR_EXPORT std::string FilePath(const std::wstring& name);
// With a display name the entry shows that name and the product's icon
// (our programs); without, the value's name (a plain registry write).
TALLOMIR_EXPORT bool Set(const std::wstring& name, const std::wstring& command_line,
                         const std::wstring& display_name = std::wstring());
TALLOMIR_EXPORT bool Get(const std::wstring& name, std::wstring* command_line);
TALLOMIR_EXPORT bool Remove(const std::wstring& name);  // true when no entry is left
TALLOMIR_EXPORT std::vector<std::wstring> Names();

}  // namespace autostart
}  // namespace platform
