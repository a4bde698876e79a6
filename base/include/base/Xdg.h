#pragma once

// The XDG base folders as the base runtime needs them (the log folder).
// Libraries above base use platform::xdg, which answers the same way.  Read
// from the environment on every call; UTF-8 paths without a trailing "/";
// empty when neither the variable nor a home folder is known.  A variable
// that holds a relative path is ignored, as the XDG rules say.
#include <string>

#include "base/Export.h"

namespace base {
namespace xdg {

FENDREL_EXPORT std::string Home();        // $HOME, else the password database
FENDREL_EXPORT std::string DataHome();    // $XDG_DATA_HOME or ~/.local/share
FENDREL_EXPORT std::string ConfigHome();  // $XDG_CONFIG_HOME or ~/.config
FENDREL_EXPORT std::string CacheHome();   // $XDG_CACHE_HOME or ~/.cache

}  // namespace xdg
}  // namespace base
