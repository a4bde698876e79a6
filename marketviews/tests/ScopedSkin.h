#pragma once
#include "testsupport/ScopedSkin.h"

namespace charvellatest {

using testsupport::ScopedSkin;

}  // namespace charvellatest
