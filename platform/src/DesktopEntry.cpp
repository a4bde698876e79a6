/*
 * Writes and reads the [Desktop Entry] group of .desktop files. An Exec line passes two layers:
 * each argument is quoted first, then the whole line is escaped like any other value, and reading
 * undoes the layers in reverse. Write supplies the fixed keys itself, and Read gathers keys it has
 * no field for in extra, so they survive a round trip.
 */
#include "platform/DesktopEntry.h"

#include <fstream>
#include <sstream>

#include "platform/Xdg.h"

namespace platform {
namespace desktop {
namespace {

// One of these in an argument forces quotes around it in Exec.
const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";

std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// Percent signs are doubled first, because a single one starts a field code in Exec. The argument
// 50% $x becomes "50%% \$x" with its quotes, while 50% alone becomes 50%% without any. An empty
// argument is written as "" so that it is not lost.
std::string QuoteExecArgument(const std::string& argument) {
  std::string arg;
  for (char c : argument) {
    arg += c;
    if (c == '%') arg += '%';
  }
  if (!arg.empty() && arg.find_first_of(kReserved) == std::string::npos) return arg;
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// The escaping doubles the backslashes that quoting has added: the argument a\b is quoted as
// "a\\b" and stored as "a\\\\b".
std::string BuildExecValue(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += ' ';
    line += QuoteExecArgument(arg);
  }
  return EscapeValue(line);
}

// Returns false on an unclosed quote and then leaves argv untouched. Outside quotes a backslash is
// an ordinary character.
bool ParseExecValue(const std::string& value, std::vector<std::string>* argv) {
  const std::string line = UnescapeValue(value);
  std::vector<std::string> out;
  std::string current;
  bool in_arg = false, quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) {
        current += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (in_arg) out.push_back(current);
      current.clear();
      in_arg = false;
      continue;
    }
    // Also set by an opening quote, so "" counts as an empty argument.
    in_arg = true;
    if (c == '"') {
      quoted = true;
    } else {
      current += c;
    }
  }
  if (quoted) return false;
  if (in_arg) out.push_back(current);
  // "%%" is a literal "%", inside quotes or not.
  for (std::string& arg : out) {
    std::string fixed;
    for (std::size_t i = 0; i < arg.size(); ++i) {
      fixed += arg[i];
      // Skips the second sign of a pair; a field code such as %f stays as it is.
      if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '%') ++i;
    }
    arg = fixed;
  }
  if (argv) *argv = out;
  return true;
}

std::string EscapeValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  // Read trims raw values before it unescapes them, so a plain leading space would be lost.
  if (!out.empty() && out[0] == ' ') out.replace(0, 1, "\\s");
  return out;
}

std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps its backslash, so the text is not changed silently.
      default: out += '\\'; out += value[i];
    }
  }
  return out;
}

bool Write(const std::string& path, const Entry& entry, unsigned int mode) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + EscapeValue(entry.name) + "\n";
  text += "Exec=" + BuildExecValue(entry.exec) + "\n";
  if (!entry.working_dir.empty()) text += "Path=" + EscapeValue(entry.working_dir) + "\n";
  if (!entry.icon.empty()) text += "Icon=" + EscapeValue(entry.icon) + "\n";
  if (!entry.comment.empty()) text += "Comment=" + EscapeValue(entry.comment) + "\n";
  text += "Terminal=false\n";
  for (const auto& kv : entry.extra) text += kv.first + "=" + EscapeValue(kv.second) + "\n";
  // The folder has to exist first, because the temporary file is created beside the target.
  return xdg::MakeDirs(Folder(path)) && xdg::WriteFileAtomically(path, text, mode);
}

// The result is built in a local Entry and copied out only on success, so a failed read leaves the
// caller's entry as it was.
bool Read(const std::string& path, Entry* entry) {
  std::ifstream in(path);
  if (!in) return false;
  Entry out;
  std::string line;
  bool in_group = false, found = false;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    if (t[0] == '[') {
      // Keys of other groups, such as desktop actions, are ignored.
      in_group = t == "[Desktop Entry]";
      found = found || in_group;
      continue;
    }
    if (!in_group) continue;
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(t.substr(0, eq));
    const std::string raw = Trim(t.substr(eq + 1));
    if (key == "Exec") {
      // A malformed Exec rejects the whole file, not just this key.
      if (!ParseExecValue(raw, &out.exec)) return false;
      continue;
    }
    const std::string value = UnescapeValue(raw);
    if (key == "Name") out.name = value;
    else if (key == "Path") out.working_dir = value;
    else if (key == "Icon") out.icon = value;
    else if (key == "Comment") out.comment = value;
    else if (key != "Type" && key != "Version" && key != "Terminal") out.extra.emplace_back(key, value);
  }
  if (!found) return false;
  if (entry) *entry = out;
  return true;
}

// "My App.lnk" becomes My_App.desktop. A slash turns into "_" as well, so the result is always a
// single path component.
std::string FileNameFor(const std::string& name) {
  std::string base = name;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".lnk") == 0) base.resize(base.size() - 4);
  std::string out;
  for (unsigned char c : base) {
    // Bytes from 0x80 up are kept so that UTF-8 characters stay whole.
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c >= 0x80;
    out += keep ? static_cast<char>(c) : '_';
  }
  // Avoids an empty name and a leading dot, which would hide the file.
  if (out.empty() || out[0] == '.') out.insert(0, "_");
  return out + ".desktop";
}

}  // namespace desktop
}  // namespace platform
