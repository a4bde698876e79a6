#pragma once

#include <string>

namespace depth {

// The settings table of the user's read marks: "<uid>ReadCatch".
std::wstring ReadMarkTable(unsigned int uid);

}  // namespace depth
