/*
 * Builds a number from the decimal digits of a text, skipping other characters and giving up once
 * 32 bits are exceeded.
 */
#include "JsonRead.h"

namespace stock {
namespace json {

uint32_t DigitsNumber(const QString& text) {
  uint64_t number = 0;
  bool any = false;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
    any = true;
    number = number * 10 + static_cast<uint64_t>(c.unicode() - '0');
    // Checked after each digit, so the 64-bit sum cannot wrap.
    if (number > 0xFFFFFFFFull) return 0;
  }
  return any ? static_cast<uint32_t>(number) : 0;
}

}  // namespace json
}  // namespace stock
