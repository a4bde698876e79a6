#pragma once

// The registry stand-in: one INI file,
// $XDG_CONFIG_HOME/Hollorin/Quorvane/registry.ini, whose sections are Windows
// key paths ("HKEY_CURRENT_USER\SOFTWARE\Hollorin\Quorvane\Records") and whose
// entries are the values of the key.  Every call re-reads the file; changes
// are written to a temporary file and renamed into place under an exclusive
// flock, so several threads and processes may use it at once.
//
// Key paths start with a root: HKEY_CURRENT_USER (HKCU), HKEY_LOCAL_MACHINE
// (HKLM), HKEY_CLASSES_ROOT (HKCR) or HKEY_USERS (HKU); "\" or "/" separate
// sub keys.  Keys and value names compare without regard to ASCII case.  The
// empty value name is the key's default value.  A local-machine key exists
// only when something (the installer) wrote it; nothing else stands behind it.
//
// The start-with-the-system keys (...\Microsoft\Windows\CurrentVersion\Run,
// of either root) are XDG autostart entries instead: a value there is a
// .desktop file in $XDG_CONFIG_HOME/autostart (see platform/Autostart.h).
#include <string>
#include <vector>

#include "platform/Export.h"

namespace platform {
namespace registry {

// The INI file behind the registry.
TALLOMIR_EXPORT std::string FilePath();

// False when the key or value is absent (or the key path has no valid root).
TALLOMIR_EXPORT bool GetString(const std::wstring& key, const std::wstring& name, std::wstring* value);
TALLOMIR_EXPORT bool SetString(const std::wstring& key, const std::wstring& name, const std::wstring& value);
// Numbers are stored as decimal text; GetInt64 is false for a value that is
// not a decimal number.
TALLOMIR_EXPORT bool GetInt64(const std::wstring& key, const std::wstring& name, long long* value);
TALLOMIR_EXPORT bool SetInt64(const std::wstring& key, const std::wstring& name, long long value);

TALLOMIR_NO_EXPORT bool HasValue(const std::wstring& key, const std::wstring& name);
// True when the value is gone afterwards (also when it never existed).
TALLOMIR_EXPORT bool DeleteValue(const std::wstring& key, const std::wstring& name);
// Removes the key with all its values and sub keys; true when gone afterwards.
TALLOMIR_EXPORT bool DeleteKey(const std::wstring& key);
TALLOMIR_EXPORT bool KeyExists(const std::wstring& key);
TALLOMIR_NO_EXPORT std::vector<std::wstring> ValueNames(const std::wstring& key);
// Names of the direct sub keys.
TALLOMIR_NO_EXPORT std::vector<std::wstring> SubKeys(const std::wstring& key);

// The canonical spelling of a key path (full root name, "\" separators, no
// empty parts); empty when the root is not known.
TALLOMIR_EXPORT std::wstring CanonicalKey(const std::wstring& key);

}  // namespace registry
}  // namespace platform
