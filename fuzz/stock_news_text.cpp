// A stock-news entry's text as the service's reader hands it over (wide
// characters, any code point) through the item's filter: Qt's parser finds
// nothing active but web links, whatever spelling of an attribute
// (HREF=, href =, a bare href) the text uses.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "WebLinkCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartGuiApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Printable bytes are characters of their own, so seeds stay readable; a
  // byte 0x01 takes the next four bytes as one code unit.
  std::wstring text;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x01 && i + 4 < size) {
      uint32_t unit;
      std::memcpy(&unit, data + i + 1, 4);
      text.push_back(static_cast<wchar_t>(unit));
      i += 4;
    } else {
      text.push_back(static_cast<wchar_t>(data[i]));
    }
  }
  // As the item's ContentMarkup.
  const QString markup = FennimorUtil::EscapeKeepingWebLinks(QString::fromStdWString(text));
  if (!fuzz::OnlyWebLinksActive(markup)) __builtin_trap();
  return 0;
}
