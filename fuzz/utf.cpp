// The text conversions: UTF-8, UTF-16 and the code pages of s2ws/ws2s.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Utf.h"
#include "common/Strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // UTF-8 in: decoding then encoding is stable after one round.
  const std::wstring wide = base::Utf8ToWide(bytes);
  const std::string utf8 = base::WideToUtf8(wide);
  if (base::Utf8ToWide(utf8) != wide) __builtin_trap();

  // The same bytes as UTF-16 code units and as UTF-32 values.
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::wstring from16 = base::Utf16ToWide(units);
  if (base::Utf16ToWide(base::WideToUtf16(from16)) != from16) __builtin_trap();
  std::wstring raw(size / 4, L'\0');
  for (size_t i = 0; i < raw.size(); ++i) {
    raw[i] = static_cast<wchar_t>(data[4 * i] | (data[4 * i + 1] << 8) | (data[4 * i + 2] << 16) |
                                  (static_cast<uint32_t>(data[4 * i + 3]) << 24));
  }
  base::WideToUtf8(raw);
  base::WideToUtf16(raw);
  common::Utf16LeBytes(raw);
  common::Compare(raw, wide, false);

  // The code pages callers name (GBK text from old files, UTF-16 bytes).
  for (unsigned int code_page : {936u, 1200u, 54936u}) {
    common::ws2s(common::s2ws(bytes, code_page), code_page);
  }
  return 0;
}
