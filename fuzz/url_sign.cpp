// Signing of URLs and parameters that come from server replies (pictures,
// share links) and from callers: "url\nkey=value\nkey=value...".
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/Utf.h"
#include "qtservices/UrlHelper.h"

// Cuts the input at newlines into a URL and a parameter map, then hands both to the signing calls
// of one helper kept across inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t first = text.find('\n');
  const std::string url = text.substr(0, first);
  std::map<std::string, std::string> params;
  // With no newline the whole text is the URL, and starting at its end skips the loop.
  size_t pos = first == std::string::npos ? text.size() : first + 1;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const size_t eq = line.find('=');
    // "a=1=2" gives key "a" and value "1=2"; without '=' the whole line is the key, and a repeated
    // key keeps its last value.
    params[line.substr(0, eq)] = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    pos = end + 1;
  }
  static UrlHelper helper;
  const std::wstring wide = base::Utf8ToWide(url);
  helper.Signiture(wide, params, true);
  helper.Signiture(wide, params, false);
  helper.GetSigniture(wide, params);
  helper.PostSigniture(wide, params);
  return 0;
}
