// A flash's text (UTF-8) as the telegraph page and the mini window show it:
// escaped, plain web links kept, and set into the row's paragraph.  Qt's
// parser then finds nothing active but web links, and the escape of a text
// without a link is the text itself.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "WebLinkCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartGuiApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const QString content = FennimorUtil::EscapeKeepingWebLinks(text);
  if (!content.contains(QLatin1String("<a href=\"")) && content != text.toHtmlEscaped()) __builtin_trap();
  if (!fuzz::OnlyWebLinksActive(QStringLiteral("<p style='line-height:20px'>&nbsp;%1</p>").arg(content)))
    __builtin_trap();
  return 0;
}
