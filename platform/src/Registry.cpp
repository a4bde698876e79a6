/*
 * Keeps registry-style keys and values in one INI file in the product's config folder, with a
 * section per key. Callers' keys go through CanonicalKey, then Section and ValueKey encode the
 * names for the INI syntax. Reads parse the file afresh through Current, while writes go through
 * Modify, which holds an exclusive lock across load, change and atomic save. Values of the two Run
 * keys go to the autostart functions instead of the file.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

#include "base/Utf.h"
#include "platform/Autostart.h"
#include "platform/Ini.h"
#include "platform/Xdg.h"

namespace platform {
namespace registry {
namespace {

const char kHex[] = "0123456789ABCDEF";

// Percent-encodes what the INI syntax would misread.
std::string Encode(const std::string& text, bool is_name) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Blanks at either end would be lost to trimming, so they become escapes while inner ones
    // stay: " a b " is stored as "%20a b%20".
    const bool edge_blank = (c == ' ' || c == '\t') && (i == 0 || i + 1 == text.size());
    // The percent sign is escaped too, which keeps Decode an exact inverse: "%41" is stored as
    // "%2541" and comes back as "%41", not "A". Bytes from 0x80 up pass through, so UTF-8 text
    // stays readable in the file.
    const bool special = c < 0x20 || c == 0x7F || c == '%' || edge_blank ||
                         (is_name && (c == '=' || c == '[' || c == ']' || c == ';' || c == '#' || c == '@'));
    if (special) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A percent sign without two hex digits after it is copied as it stands, so a hand-edited
    // "100%" still reads as "100%".
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The nameless default value is stored as "@". A value really named "@" is encoded to "%40", so
// the two cannot collide.
std::string ValueKey(const std::wstring& name) { return name.empty() ? "@" : Encode(base::WideToUtf8(name), true); }

std::wstring NameOfKey(const std::string& stored) { return stored == "@" ? std::wstring() : base::Utf8ToWide(Decode(stored)); }

// Expects the output of CanonicalKey, as short roots such as HKCU are not recognised here. Keys
// below Run do not match and are ordinary sections.
bool IsRunKey(const std::wstring& canonical) {
  const std::wstring lower = base::AsciiLower(canonical);
  return lower == L"hkey_current_user\\software\\microsoft\\windows\\currentversion\\run" ||
         lower == L"hkey_local_machine\\software\\microsoft\\windows\\currentversion\\run";
}

// Backslashes are left unescaped, because StartsWithKey and SubKeys split section names on them.
std::string Section(const std::wstring& canonical) { return Encode(base::WideToUtf8(canonical), true); }

// Holds the exclusive lock of the registry file while it lives.
class WriteLock {
 public:
  WriteLock() {
    const std::string dir = xdg::ProductConfigDir();
    if (dir.empty() || !xdg::MakeDirs(dir, 0700)) return;
    // The lock has its own file because Save replaces the registry file by rename; a lock on that
    // file would stay with the replaced one. Each WriteLock opens the file anew, so flock also
    // keeps threads of one process apart.
    fd_ = ::open((FilePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~WriteLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the flock
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool Save(const IniDocument& ini) {
  return xdg::WriteFileAtomically(FilePath(), "; Quorvane registry values, one section per key\n" + ini.Serialize(), 0600);
}

// Read, change and write back under the lock; `change` answers whether to save.
bool Modify(const std::function<bool(IniDocument&)>& change) {
  // Held until the function returns, after Save. Released earlier, two writers could load the same
  // state and the later save would drop the other's change.
  WriteLock lock;
  if (!lock.ok()) return false;
  IniDocument ini;
  ini.Load(FilePath());
  // Nothing to change counts as success, so deleting an absent value returns true and leaves the
  // file untouched.
  if (!change(ini)) return true;
  return Save(ini);
}

// Takes no lock: the file is replaced as a whole by rename, so a reader gets either the old or the
// new content.
IniDocument Current() {
  IniDocument ini;
  ini.Load(FilePath());
  return ini;
}

// True only for keys strictly below the parent. The backslash test keeps "X\Records_lt" from
// counting as a child of "X\Records".
bool StartsWithKey(const std::string& section, const std::string& parent) {
  return section.size() > parent.size() + 1 && section[parent.size()] == '\\' &&
         EqualsIgnoreAsciiCase(section.substr(0, parent.size()), parent);
}

}  // namespace

std::string FilePath() {
  const std::string dir = xdg::ProductConfigDir();
  return dir.empty() ? dir : dir + "/registry.ini";
}

std::wstring CanonicalKey(const std::wstring& key) {
  std::vector<std::wstring> parts;
  std::wstring part;
  // The added backslash flushes the last part, and empty parts are dropped: "hkcu/software//X"
  // becomes "HKEY_CURRENT_USER\software\X". Only the root is respelled; the other parts keep their
  // case, and an unknown root gives an empty result.
  for (wchar_t c : key + L"\\") {
    if (c == L'\\' || c == L'/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (parts.empty()) return std::wstring();
  const std::wstring root = base::AsciiLower(parts[0]);
  if (root == L"hkcu" || root == L"hkey_current_user") parts[0] = L"HKEY_CURRENT_USER";
  else if (root == L"hklm" || root == L"hkey_local_machine") parts[0] = L"HKEY_LOCAL_MACHINE";
  else if (root == L"hkcr" || root == L"hkey_classes_root") parts[0] = L"HKEY_CLASSES_ROOT";
  else if (root == L"hku" || root == L"hkey_users") parts[0] = L"HKEY_USERS";
  else return std::wstring();
  std::wstring out;
  for (const std::wstring& p : parts) out += (out.empty() ? L"" : L"\\") + p;
  return out;
}

bool GetString(const std::wstring& key, const std::wstring& name, std::wstring* value) {
  const std::wstring canonical = CanonicalKey(key);
  if (canonical.empty()) return false;
  if (IsRunKey(canonical)) return autostart::Get(name, value);
  std::string stored;
  if (!Current().Get(Section(canonical), ValueKey(name), &stored)) return false;
  if (value) *value = base::Utf8ToWide(Decode(stored));
  return true;
}

bool SetString(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
  const std::wstring canonical = CanonicalKey(key);
  if (canonical.empty()) return false;
  if (IsRunKey(canonical)) return autostart::Set(name, value);
  const std::string section = Section(canonical);
  const std::string entry = ValueKey(name);
  const std::string data = Encode(base::WideToUtf8(value), false);
  return Modify([&](IniDocument& ini) {
    ini.Set(section, entry, data);
    return true;
  });
}

// Accepts an optional sign followed by digits alone. "-12" starts at index 1, builds 1 then 12,
// and is negated at the end; "12abc" or a lone "-" returns false with the output unchanged.
bool GetInt64(const std::wstring& key, const std::wstring& name, long long* value) {
  std::wstring text;
  if (!GetString(key, name, &text) || text.empty()) return false;
  std::size_t i = (text[0] == L'-' || text[0] == L'+') ? 1 : 0;
  if (i == text.size()) return false;
  long long n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    n = n * 10 + (text[i] - L'0');
  }
  if (value) *value = text[0] == L'-' ? -n : n;
  return true;
}

bool SetInt64(const std::wstring& key, const std::wstring& name, long long value) {
  return SetString(key, name, std::to_wstring(value));
}

bool HasValue(const std::wstring& key, const std::wstring& name) { return GetString(key, name, nullptr); }

bool DeleteValue(const std::wstring& key, const std::wstring& name) {
  const std::wstring canonical = CanonicalKey(key);
  if (canonical.empty()) return false;
  if (IsRunKey(canonical)) return autostart::Remove(name);
  const std::string section = Section(canonical);
  const std::string entry = ValueKey(name);
  return Modify([&](IniDocument& ini) { return ini.Remove(section, entry); });
}

bool DeleteKey(const std::wstring& key) {
  const std::wstring canonical = CanonicalKey(key);
  if (canonical.empty()) return false;
  if (IsRunKey(canonical)) {
    bool ok = true;
    // Remove stands before "&& ok" so that one failure does not stop the remaining names from
    // being removed.
    for (const std::wstring& name : autostart::Names()) ok = autostart::Remove(name) && ok;
    return ok;
  }
  const std::string section = Section(canonical);
  return Modify([&](IniDocument& ini) {
    bool changed = false;
    for (const std::string& s : ini.Sections()) {
      // Keys below this one go as well. RemoveSection comes first in the expression, otherwise the
      // first success would short-circuit the later removals.
      if (EqualsIgnoreAsciiCase(s, section) || StartsWithKey(s, section)) changed = ini.RemoveSection(s) || changed;
    }
    return changed;
  });
}

bool KeyExists(const std::wstring& key) {
  const std::wstring canonical = CanonicalKey(key);
  if (canonical.empty()) return false;
  if (IsRunKey(canonical)) return !autostart::Names().empty();
  const std::string section = Section(canonical);
  for (const std::string& s : Current().Sections()) {
    // A key also exists when only something below it has a section, as parents get none of their
    // own.
    if (EqualsIgnoreAsciiCase(s, section) || StartsWithKey(s, section)) return true;
  }
  return false;
}

std::vector<std::wstring> ValueNames(const std::wstring& key) {
  const std::wstring canonical = CanonicalKey(key);
  if (canonical.empty()) return {};
  if (IsRunKey(canonical)) return autostart::Names();
  std::vector<std::wstring> names;
  for (const std::string& k : Current().Keys(Section(canonical))) names.push_back(NameOfKey(k));
  return names;
}

std::vector<std::wstring> SubKeys(const std::wstring& key) {
  const std::wstring canonical = CanonicalKey(key);
  if (canonical.empty()) return {};
  const std::string section = Section(canonical);
  std::vector<std::wstring> subs;
  for (const std::string& s : Current().Sections()) {
    if (!StartsWithKey(s, section)) continue;
    // Cuts off the parent and its backslash, then keeps the text up to the next one: for parent
    // "A", the section "A\B\C" yields "B".
    const std::string rest = s.substr(section.size() + 1);
    const std::wstring child = base::Utf8ToWide(Decode(rest.substr(0, rest.find('\\'))));
    bool seen = false;
    // Several deeper sections can share one child, so names are compared without ASCII case and
    // the first spelling is kept.
    for (const std::wstring& existing : subs) seen = seen || base::AsciiLower(existing) == base::AsciiLower(child);
    if (!seen) subs.push_back(child);
  }
  return subs;
}

}  // namespace registry
}  // namespace platform
