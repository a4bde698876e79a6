#pragma once
// Package and meta versions are dotted numbers ("11.10", "12.3", "9").
#include <string>

namespace stock {

// Component by component, numbers as numbers ("11.10" after "11.9", "10"
// after "9"); a missing component counts as 0; a component that is not a
// decimal number is compared as text.  Negative, 0 or positive.
int CompareVersions(const std::wstring& a, const std::wstring& b);

// Whether `candidate` is a newer version than `held`.  An empty candidate is
// never newer (no answer is no change); anything is newer than nothing.
bool IsNewerVersion(const std::wstring& candidate, const std::wstring& held);

}  // namespace stock
