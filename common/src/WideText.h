#pragma once
// The wide/UTF-8 path helpers the platform layer's callers share.
#include <string>

#include "common/Strings.h"

namespace common::widetext {

inline std::string Utf8(const wchar_t* text) { return text ? ws2s(text) : std::string(); }
inline std::string Utf8(const std::wstring& text) { return ws2s(text); }
inline std::wstring Wide(const std::string& text) { return s2ws(text); }

}  // namespace common::widetext
