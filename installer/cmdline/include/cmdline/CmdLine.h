#pragma once

#include <map>
#include <string>
#include <vector>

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

namespace cmdline {

// The one line CCmdLine reads for a program's arguments (argv, the program
// first): "-key=value" whose value holds a blank becomes -key="value", every
// other argument stays as it is, joined with blanks.  CCmdLine opens quotes
// only right after "=" and has no escape, so a value that starts with a quote,
// or holds both a blank and a quote, cannot pass: false, with that argument
// in `refused` and `line` left alone.
bool JoinArguments(const std::vector<std::wstring>& arguments, std::wstring* line, std::wstring* refused = nullptr);

}  // namespace cmdline
