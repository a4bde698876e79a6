#pragma once

// A small INI document: "[section]" headers and "key=value" lines, names
// compared without regard to ASCII case (as the Windows profile functions
// do), keys and values trimmed of blanks, ";" and "#" lines ignored.  Text is
// UTF-8 (a leading byte-order mark is skipped).  Values are kept verbatim;
// escaping, where needed, is the caller's business.
#include <string>
#include <vector>

#include "platform/Export.h"

namespace platform {

class TALLOMIR_EXPORT IniDocument {
 public:
  // False when the file cannot be read (the document is then empty).
  bool Load(const std::string& path);
  void Parse(const std::string& text);
  std::string Serialize() const;

  bool Get(const std::string& section, const std::string& key, std::string* value) const;
  void Set(const std::string& section, const std::string& key, const std::string& value);
  // True when something was removed.
  bool Remove(const std::string& section, const std::string& key);
  bool RemoveSection(const std::string& section);

  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(const std::string& section) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  Section* Find(const std::string& section);
  const Section* Find(const std::string& section) const;

  std::vector<Section> sections_;
};

// Compares two names without regard to ASCII case.
TALLOMIR_EXPORT bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b);

// The Windows profile reads (GetPrivateProfileInt / GetPrivateProfileString)
// over an INI file: the integer is the leading optionally signed decimal
// number of the value (0 when it has none); the text loses one pair of
// matching surrounding quotes.  `found` tells whether the key exists.
TALLOMIR_EXPORT int ProfileInt(const IniDocument& ini, const std::string& section, const std::string& key, int fallback);
TALLOMIR_EXPORT std::string ProfileString(const IniDocument& ini, const std::string& section, const std::string& key,
                                          const std::string& fallback);

}  // namespace platform
