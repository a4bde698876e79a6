#pragma once

#include <cstddef>

namespace network {
namespace detail {

enum class JsonErrno { NotJson, Missing, Zero, NotZero };

// Whether the text is one JSON value and, for an object, what its top-level
// "errno" member holds (the last one when repeated).
JsonErrno ReadTopLevelErrno(const char* data, std::size_t size);

}  // namespace detail
}  // namespace network
