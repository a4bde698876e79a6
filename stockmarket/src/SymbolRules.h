#pragma once
// Which symbols may name a file, a folder or a URL part.
#include <string>

namespace stock {

// A symbol of a known kind (stock::CheckSymbol) made of exactly 8 ASCII
// letters and digits.  Symbols come from the views and from server replies;
// nothing else reaches a path or a URL.
bool IsSafeSymbol(const wchar_t* symbol);
inline bool IsSafeSymbol(const std::wstring& symbol) { return IsSafeSymbol(symbol.c_str()); }

}  // namespace stock
