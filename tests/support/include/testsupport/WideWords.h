#pragma once
// Flash texts holding a word wider than any row: a long word, and a long
// address as a link.
#include <string>
#include <vector>

namespace testsupport {

struct WideWord {
  const char* what;
  std::wstring text;   // as the service sends it
  std::wstring shown;  // the word as it reads
  bool link;
};

inline std::vector<WideWord> WideWords() {
  const std::wstring word(140, L'w');
  const std::wstring address = L"http://127.0.0.1/" + std::wstring(120, L'a');
  return {{"a long word", word, word, false},
          {"a long address", L"<a href=\"" + address + L"\">" + address + L"</a>", address, true}};
}

}  // namespace testsupport
