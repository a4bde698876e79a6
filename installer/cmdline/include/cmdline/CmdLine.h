#pragma once

#include <map>
#include <string>

// The command-line convention of the client's programs: a switch is a "-"
// and a name, optionally followed by "=" and a value; a value with blanks is
// written in double quotes.  Everything else on the line is ignored.  One
// source, compiled into every program and library that reads such lines.
class CCmdLine {
 public:
  explicit CCmdLine(const wchar_t* line = nullptr);

  // False (and nothing changed) for a null line; otherwise reads the line's
  // switches into what was read before, a repeated key taking the new value.
  bool Analyze(const wchar_t* line);
  bool HasAnyKey() const { return !m_values.empty(); }
  bool HasKey(const wchar_t* key) const;
  // Empty for an absent key as for an empty value (HasKey tells them apart).
  std::wstring GetValue(const wchar_t* key) const;
  bool SetValue(const wchar_t* key, const wchar_t* value);

 private:
  std::wstring m_line;
  std::map<std::wstring, std::wstring> m_values;
};
