/*
 * Accepts a symbol only if stock::CheckSymbol knows its kind and it is exactly eight ASCII letters
 * or digits, so "sh60000" fails.
 */
#include "SymbolRules.h"

#include "common/MarketStatus.h"

namespace stock {

bool IsSafeSymbol(const wchar_t* symbol) {
  if (!symbol || stock::CheckSymbol(symbol) == stock::kInvalidSymbol) return false;
  int length = 0;
  for (const wchar_t* c = symbol; *c; ++c, ++length) {
    const bool alnum = (*c >= L'0' && *c <= L'9') || (*c >= L'a' && *c <= L'z') || (*c >= L'A' && *c <= L'Z');
    if (!alnum) return false;
  }
  return length == 8;
}

}  // namespace stock
