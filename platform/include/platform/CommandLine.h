#pragma once

// Windows command lines (one string) and argument vectors.
#include <string>
#include <vector>

#include "platform/Export.h"

namespace platform {

// Splits like CommandLineToArgvW: blanks separate arguments outside double
// quotes; 2n backslashes before a quote give n backslashes and the quote
// toggles quoting, 2n+1 give n and a literal quote; "" inside quotes is a
// literal quote; other backslashes are literal.
TALLOMIR_EXPORT std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line);
// The reverse: each argument quoted when it holds blanks or quotes (or is
// empty), so that SplitCommandLine gives the same arguments back.
TALLOMIR_EXPORT std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);

}  // namespace platform
