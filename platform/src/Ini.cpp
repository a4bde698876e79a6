/*
 * Holds an INI file in memory as an ordered list of sections, each with ordered entries, and
 * offers typed lookups on top. Load reads the file and hands the text to Parse, edits go through
 * Find to the section concerned, and Serialize turns the result back into text. Section and key
 * names compare without ASCII case but keep the spelling they were first stored with. Comments and
 * blank lines are not kept, so they vanish when a file is loaded and written again.
 */
#include "platform/Ini.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// Works on ASCII letters only, independent of the locale; UTF-8 bytes pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string IniTrim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  const std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Clears the old content first, so after a failed open the document is empty.
bool IniDocument::Load(const std::string& path) {
  sections_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  Parse(text.str());
  return true;
}

void IniDocument::Parse(const std::string& input) {
  sections_.clear();
  std::string text = input;
  // A byte order mark would otherwise stick to the first line and hide its section header.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::istringstream in(text);
  std::string line;
  std::string current;
  bool have_section = false;
  while (std::getline(in, line)) {
    // Trimming also takes the carriage return off lines that end in CR LF.
    const std::string t = IniTrim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      const std::size_t close = t.find(']');
      // For "[ab]" the bracket is at 3, so two characters are taken from position 1. Without a
      // closing bracket the rest of the line is the name.
      current = IniTrim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      have_section = true;
      // A header that appears again continues the earlier section.
      if (!Find(current)) sections_.push_back(Section{current, {}});
      continue;
    }
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = IniTrim(t.substr(0, eq));
    if (key.empty()) continue;
    // Entries before the first header go into a section with an empty name, created only when
    // needed.
    if (!have_section && !Find(current)) sections_.push_back(Section{current, {}});
    // Looked up for each entry, since adding a section can move the others in memory. It cannot be
    // null here: the header or the line above has added the section.
    Section* s = Find(current);
    bool seen = false;
    for (const Entry& e : s->entries) seen = seen || EqualsIgnoreAsciiCase(e.key, key);
    if (!seen) s->entries.push_back(Entry{key, IniTrim(t.substr(eq + 1))});  // first one wins
  }
}

// Names and values go out as they are, without escaping.
std::string IniDocument::Serialize() const {
  std::string out;
  for (const Section& s : sections_) {
    out += "[" + s.name + "]\n";
    for (const Entry& e : s.entries) out += e.key + "=" + e.value + "\n";
    out += "\n";
  }
  return out;
}

// The pointer holds only until sections_ is next changed.
IniDocument::Section* IniDocument::Find(const std::string& section) {
  for (Section& s : sections_) {
    if (EqualsIgnoreAsciiCase(s.name, section)) return &s;
  }
  return nullptr;
}

const IniDocument::Section* IniDocument::Find(const std::string& section) const {
  for (const Section& s : sections_) {
    if (EqualsIgnoreAsciiCase(s.name, section)) return &s;
  }
  return nullptr;
}

bool IniDocument::Get(const std::string& section, const std::string& key, std::string* value) const {
  const Section* s = Find(section);
  if (!s) return false;
  for (const Entry& e : s->entries) {
    if (EqualsIgnoreAsciiCase(e.key, key)) {
      if (value) *value = e.value;
      return true;
    }
  }
  return false;
}

// An existing entry keeps its position and key spelling; only the value changes.
void IniDocument::Set(const std::string& section, const std::string& key, const std::string& value) {
  Section* s = Find(section);
  if (!s) {
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  for (Entry& e : s->entries) {
    if (EqualsIgnoreAsciiCase(e.key, key)) {
      e.value = value;
      return;
    }
  }
  s->entries.push_back(Entry{key, value});
}

// Stopping at the first match is enough, because Parse and Set never store a key twice in a
// section. The section stays even when its last entry goes.
bool IniDocument::Remove(const std::string& section, const std::string& key) {
  Section* s = Find(section);
  if (!s) return false;
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
    if (EqualsIgnoreAsciiCase(it->key, key)) {
      s->entries.erase(it);
      return true;
    }
  }
  return false;
}

// Matches the whole name only; sections whose names merely begin with it remain.
bool IniDocument::RemoveSection(const std::string& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (EqualsIgnoreAsciiCase(it->name, section)) {
      sections_.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> IniDocument::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  if (const Section* s = Find(section)) {
    for (const Entry& e : s->entries) keys.push_back(e.key);
  }
  return keys;
}

// The fallback serves only for an absent key. Reading stops at the first non-digit, so "12abc"
// gives 12 and "abc" gives 0.
int ProfileInt(const IniDocument& ini, const std::string& section, const std::string& key, int fallback) {
  std::string value;
  if (!ini.Get(section, key, &value)) return fallback;
  std::size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long long n = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    n = n * 10 + (value[i++] - '0');
    // Capping at every step keeps a long row of digits from overflowing n.
    if (n > 0xFFFFFFFFll) n = 0xFFFFFFFFll;
  }
  // Going through unsigned wraps large values: "4294967295" gives -1, and "-5" stays -5.
  return static_cast<int>(static_cast<unsigned int>(negative ? -n : n));
}

std::string ProfileString(const IniDocument& ini, const std::string& section, const std::string& key,
                          const std::string& fallback) {
  std::string value;
  if (!ini.Get(section, key, &value)) return fallback;
  // Strips one matching pair of quotes; the length check leaves a lone quote character alone.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace platform
