#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace settings {

// The signed-in user's id as the decimal name of their settings table ("0"
// when nobody is signed in or the user centre is gone).
std::wstring UserSection();

// Where the id comes from; the default asks the user centre.  An empty
// function restores the default.  Tests set their own.
void SetUidSource(std::function<uint32_t()> source);

}  // namespace settings
