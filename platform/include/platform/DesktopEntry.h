#pragma once

// XDG desktop entry files (.desktop): menu and desktop shortcuts and autostart
// entries.  The Exec line is quoted per the Desktop Entry Specification, so
// arguments holding blanks, quotes, "$", "%" or backslashes reach the program
// unchanged.
#include <string>
#include <utility>
#include <vector>

#include "platform/Export.h"

namespace platform {
namespace desktop {

struct Entry {
  std::string name;                    // Name=
  std::vector<std::string> exec;       // program and arguments
  std::string working_dir;             // Path= (omitted when empty)
  std::string icon;                    // Icon= (omitted when empty)
  std::string comment;                 // Comment= (omitted when empty)
  std::vector<std::pair<std::string, std::string>> extra;  // further keys (X-...)
};

// The product's icon in the icon theme (hicolor), which the installer puts
// there: the icon of every entry that starts one of our programs.
constexpr const char kProductIcon[] = "quorvane";

// One argument of an Exec line: quoted when it holds a reserved character,
// "%" doubled.
TALLOMIR_EXPORT std::string QuoteExecArgument(const std::string& argument);
// The Exec value: the quoted arguments joined by blanks, then escaped as a
// desktop-file string value (backslash, newline, tab, carriage return).
TALLOMIR_EXPORT std::string BuildExecValue(const std::vector<std::string>& argv);
// The reverse of BuildExecValue; false for an unbalanced quote.
TALLOMIR_EXPORT bool ParseExecValue(const std::string& value, std::vector<std::string>* argv);

// Escapes / unescapes a desktop-file string value (\s \n \t \r \\).
TALLOMIR_EXPORT std::string EscapeValue(const std::string& value);
TALLOMIR_EXPORT std::string UnescapeValue(const std::string& value);

// Writes the file atomically (temporary file and rename) with `mode`; the
// folder is created when missing.
TALLOMIR_EXPORT bool Write(const std::string& path, const Entry& entry, unsigned int mode = 0644);
// Reads the [Desktop Entry] group; false when the file is unreadable or no
// desktop entry.
TALLOMIR_EXPORT bool Read(const std::string& path, Entry* entry);

// A file name made of `name`: characters outside letters, digits, "-", "_"
// and "." become "_"; a trailing ".lnk" is dropped; ".desktop" is appended.
TALLOMIR_EXPORT std::string FileNameFor(const std::string& name);

}  // namespace desktop
}  // namespace platform
