/*
 * Converts between a command line string and its arguments by the Windows quoting rules, where a
 * backslash is special only in a run before a double quote. What JoinCommandLine builds,
 * SplitCommandLine takes apart into the same arguments.
 */
#include "platform/CommandLine.h"

namespace platform {

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> args;
  std::wstring current;
  bool in_arg = false, quoted = false;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    const wchar_t c = line[i];
    if (!quoted && (c == L' ' || c == L'\t')) {
      if (in_arg) args.push_back(current);
      current.clear();
      in_arg = false;
      ++i;
      continue;
    }
    // Set for a quote as well, so "" yields an empty argument.
    in_arg = true;
    if (c == L'\\') {
      std::size_t count = 0;
      while (i < n && line[i] == L'\\') ++count, ++i;
      // Two backslashes and a quote give one backslash and a quote that toggles quoting; three
      // give one backslash and a literal quote.
      if (i < n && line[i] == L'"') {
        current.append(count / 2, L'\\');
        if (count % 2) {
          current += L'"';
          ++i;
        }
      } else {
        current.append(count, L'\\');
      }
      continue;
    }
    if (c == L'"') {
      if (quoted && i + 1 < n && line[i + 1] == L'"') {
        current += L'"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (in_arg) args.push_back(current);
  return args;
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring out;
  for (const std::wstring& arg : arguments) {
    if (!out.empty()) out += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
      out += arg;
      continue;
    }
    out += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      if (c == L'"') {
        out.append(backslashes * 2 + 1, L'\\');
      } else {
        out.append(backslashes, L'\\');
      }
      backslashes = 0;
      out += c;
    }
    // The closing quote follows, so trailing backslashes are doubled to keep it from being read as
    // literal.
    out.append(backslashes * 2, L'\\');
    out += L'"';
  }
  return out;
}

}  // namespace platform
