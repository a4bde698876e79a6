/*
 * Reads the "errno" member out of a raw JSON reply and decides whether it counts as an int.
 * ScanErrno fetches kind and number from the text, ReadErrno accepts them through TruncatedWithin,
 * and NamesErrnoAtMostOnce is a cheap byte scan whose false only means that the name may be
 * repeated.
 */
#include "network/ReplyRule.h"

#include <cmath>
#include <cstring>

#include "JsonErrno.h"

namespace network {
namespace reply {

bool ReadErrno(ErrnoValue kind, double number, int* code) {
  *code = kUnreadableErrno;
  double whole = 0;
  if (kind != ErrnoValue::Number || !TruncatedWithin(number, -2147483648.0, 2147483648.0, &whole) ||
      whole != number)
    return false;
  *code = static_cast<int>(whole);
  return true;
}

bool ScanErrno(const char* data, std::size_t size, ErrnoValue* kind, double* number, ScanDepth depth) {
  const detail::TopLevelErrno found = detail::ReadTopLevelErrno(data, size, depth);
  // Outputs stay untouched when the text is not JSON.
  if (!found.json) return false;
  *kind = found.kind;
  *number = found.number;
  return true;
}

bool NamesErrnoAtMostOnce(const char* data, std::size_t size) {
  if (!data) return true;
  static const char kName[] = "\"errno\"";
  constexpr std::size_t kNameSize = sizeof kName - 1;
  const char* const end = data + size;
  int named = 0;
  for (const char* at = data; (at = static_cast<const char*>(memmem(at, static_cast<std::size_t>(end - at), kName, kNameSize)));
       at += kNameSize) {
    if (++named > 1) return false;
  }
  // Escapes pair up from the left, so an escaped backslash never starts one.
  for (const char* at = data; (at = static_cast<const char*>(std::memchr(at, '\\', static_cast<std::size_t>(end - at))));
       at += 2) {
    if (end - at < 2) return false;
    const char escaped = at[1];
    if (escaped == 'e' || escaped == 'o') return false;
    if (escaped == 'u' && (end - at < 5 || (at[2] == '0' && at[3] == '0' && (at[4] == '6' || at[4] == '7')))) return false;
  }
  return true;
}

bool TruncatedWithin(double number, double low, double high_exclusive, double* truncated) {
  if (!std::isfinite(number)) return false;
  const double whole = std::trunc(number);
  // Truncation comes first: 2147483647.9 passes as 2147483647, while 2147483648 is refused before
  // a cast could overflow.
  if (whole < low || whole >= high_exclusive) return false;
  *truncated = whole;
  return true;
}

}  // namespace reply
}  // namespace network
