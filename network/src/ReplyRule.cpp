#include "network/ReplyRule.h"

#include <cmath>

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
  if (!found.json) return false;
  *kind = found.kind;
  *number = found.number;
  return true;
}

bool TruncatedWithin(double number, double low, double high_exclusive, double* truncated) {
  if (!std::isfinite(number)) return false;
  const double whole = std::trunc(number);
  if (whole < low || whole >= high_exclusive) return false;
  *truncated = whole;
  return true;
}

}  // namespace reply
}  // namespace network
