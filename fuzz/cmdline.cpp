// The command line of the client's programs (the update program gets its
// line from the client and from whoever starts it).  Bytes become wide
// characters one each, or four each when the first byte is odd, so that
// characters beyond Latin-1 come in too; two lines may be read into one
// object.  The argv rebuild must hand any value it takes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "cmdline/CmdLine.h"

namespace {

std::wstring Wide(const std::string& bytes, bool wide) {
  std::wstring text;
  if (!wide) {
    for (unsigned char c : bytes) text += static_cast<wchar_t>(c);
  } else {
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      uint32_t v = 0;
      std::memcpy(&v, bytes.data() + i, 4);
      text += static_cast<wchar_t>(v & 0x7fffffff);
    }
  }
  // A C string ends at its first zero.
  return text.substr(0, text.find(L'\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool wide = data[0] & 1;
  CCmdLine line;
  for (const std::string& part : fuzz::SplitParts(data + 1, size - 1, 2)) {
    const std::wstring text = Wide(part, wide);
    line.Analyze(text.c_str());
    // Look-ups of the keys the line may name.
    for (size_t at = text.find(L'-'); at != std::wstring::npos; at = text.find(L'-', at + 1)) {
      const std::wstring key = text.substr(at + 1, text.find_first_of(L" =", at + 1) - at - 1);
      line.GetValue(key.c_str());
      line.HasKey(key.c_str());
    }
  }
  line.HasAnyKey();

  // A program's argv rebuilt for CCmdLine: a value that is taken reads back whole.
  const std::wstring value = Wide(std::string(reinterpret_cast<const char*>(data + 1), size - 1), wide);
  std::wstring joined;
  if (cmdline::JoinArguments({L"Gossamine", L"-autoupdate", L"-key=" + value}, &joined)) {
    CCmdLine back(joined.c_str());
    if (back.GetValue(L"key") != value || !back.HasKey(L"autoupdate")) std::abort();
  }
  return 0;
}
