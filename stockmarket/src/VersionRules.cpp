/*
 * Orders dotted version texts by splitting both at the dots and comparing the pieces from left to
 * right until one pair differs. IsNewerVersion settles the empty texts first and leaves the rest
 * to CompareVersions.
 */
#include "VersionRules.h"

#include <vector>

namespace stock {
namespace {

// Empty pieces are kept: "" gives one empty part and "1." gives "1" and "", so the result has at
// least one entry.
std::vector<std::wstring> Split(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find(L'.', start);
    parts.push_back(text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start));
    if (dot == std::wstring::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool IsNumber(const std::wstring& part) {
  if (part.empty()) return false;
  for (wchar_t c : part)
    if (c < L'0' || c > L'9') return false;
  return true;
}

// Decimal texts of any length, compared by value.
int CompareNumbers(const std::wstring& a, const std::wstring& b) {
  // Without leading zeros the longer text is the larger number, so nothing is converted and
  // nothing can overflow: "007" against "10" becomes "7" against "10". A text of zeros becomes
  // empty, the smallest value.
  const size_t za = a.find_first_not_of(L'0');
  const size_t zb = b.find_first_not_of(L'0');
  const std::wstring da = za == std::wstring::npos ? std::wstring() : a.substr(za);
  const std::wstring db = zb == std::wstring::npos ? std::wstring() : b.substr(zb);
  if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
  return da.compare(db) < 0 ? -1 : (da == db ? 0 : 1);
}

}  // namespace

int CompareVersions(const std::wstring& a, const std::wstring& b) {
  const std::vector<std::wstring> pa = Split(a), pb = Split(b);
  const size_t n = pa.size() > pb.size() ? pa.size() : pb.size();
  for (size_t i = 0; i < n; ++i) {
    const std::wstring x = i < pa.size() ? pa[i] : L"0";
    const std::wstring y = i < pb.size() ? pb[i] : L"0";
    int c;
    if (IsNumber(x) && IsNumber(y))
      c = CompareNumbers(x, y);
    else
      c = x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
    if (c != 0) return c;
  }
  return 0;
}

bool IsNewerVersion(const std::wstring& candidate, const std::wstring& held) {
  if (candidate.empty()) return false;
  if (held.empty()) return true;
  return CompareVersions(candidate, held) > 0;
}

}  // namespace stock
