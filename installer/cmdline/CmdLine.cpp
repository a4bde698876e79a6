/*
 * Scans a command line one character at a time with a small state machine, and also builds such a
 * line from separate arguments. Analyze hands each finished switch to SetValue, and HasKey and
 * GetValue then look it up in the same map. JoinArguments works without an object, but its quoting
 * has to stay in step with the states of Analyze, or a joined line would read back differently.
 */
#include "cmdline/CmdLine.h"

CCmdLine::CCmdLine(const wchar_t* line) { Analyze(line); }

bool CCmdLine::Analyze(const wchar_t* line) {
  if (!line) return false;
  m_line = line;
  enum State { kOutside, kKeyStart, kKey, kValueStart, kValue };
  State state = kOutside;
  bool quoted = false;
  std::wstring key;
  size_t begin = 0;
  // The terminating null is scanned like any other character: it ends an
  // open key or value.
  const size_t length = m_line.size();
  for (size_t i = 0; i <= length; ++i) {
    const wchar_t c = i < length ? m_line[i] : L'\0';
    switch (state) {
      case kOutside:
        // A dash in the middle of a word starts a switch too: "C:\my-tools\setup.exe -ul" gives
        // the keys "tools\setup.exe" and "ul".
        if (c == L'-') state = kKeyStart;
        break;
      case kKeyStart:
        if (c == L'\0') break;
        begin = i;
        state = kKey;  // whatever it is, even a blank or a second "-"
        break;
      case kKey:
        if (c == L' ' || c == L'\0') {
          SetValue(m_line.substr(begin, i - begin).c_str(), L"");
          state = kOutside;
        } else if (c == L'=') {
          key = m_line.substr(begin, i - begin);
          state = kValueStart;
        }
        break;
      case kValueStart:
        if (c == L' ' || c == L'\0') {
          SetValue(key.c_str(), L"");
          state = kOutside;
        } else {
          quoted = c == L'"';
          begin = quoted ? i + 1 : i;
          state = kValue;
        }
        break;
      case kValue:
        // An unquoted value ends at a blank, a quoted one at the next quote. A missing closing
        // quote is accepted, and the value then runs to the end of the line.
        if ((quoted ? c == L'"' : c == L' ') || c == L'\0') {
          SetValue(key.c_str(), m_line.substr(begin, i - begin).c_str());
          quoted = false;
          state = kOutside;
        }
        break;
    }
  }
  return true;
}

bool CCmdLine::HasKey(const wchar_t* key) const { return key && m_values.count(key) != 0; }

std::wstring CCmdLine::GetValue(const wchar_t* key) const {
  if (!key) return std::wstring();
  auto it = m_values.find(key);
  return it == m_values.end() ? std::wstring() : it->second;
}

bool CCmdLine::SetValue(const wchar_t* key, const wchar_t* value) {
  m_values[key ? key : L""] = value ? value : L"";
  return true;
}

namespace cmdline {

bool JoinArguments(const std::vector<std::wstring>& arguments, std::wstring* line, std::wstring* refused) {
  std::wstring joined;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::wstring argument = arguments[i];
    const size_t equals = argument.find(L'=');
    if (!argument.empty() && argument[0] == L'-' && equals != std::wstring::npos) {
      const std::wstring value = argument.substr(equals + 1);
      const bool blank = value.find(L' ') != std::wstring::npos;
      const bool quote = value.find(L'"') != std::wstring::npos;
      // Wrapping the value a" b would give "a" b", which Analyze ends at the second quote and
      // reads as a.
      if ((!value.empty() && value[0] == L'"') || (blank && quote)) {
        if (refused) *refused = argument;
        return false;
      }
      if (blank) argument = argument.substr(0, equals + 1) + L'"' + value + L'"';
    }
    if (i > 0) joined += L' ';
    joined += argument;
  }
  // Written only after every argument has passed.
  if (line) *line = joined;
  return true;
}

}  // namespace cmdline
