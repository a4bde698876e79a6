/*
 * Builds the name of a user's settings table: uid 42 gives "42ReadCatch".
 */
#include "DepthServices.h"

namespace depth {

std::wstring ReadMarkTable(unsigned int uid) { return std::to_wstring(uid) + L"ReadCatch"; }

}  // namespace depth
