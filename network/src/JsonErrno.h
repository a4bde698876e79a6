#pragma once

#include <cstddef>

#include "network/ReplyRule.h"

namespace network {
namespace detail {

struct TopLevelErrno {
  bool json = false;  // the text is one JSON object or array, as the Qt reader takes it
  reply::ErrnoValue kind = reply::ErrnoValue::Missing;
  double number = 0;
};

// Whether the text is one JSON object or array and, for an object, what its top-level
// "errno" member holds (Repeated when it is there more than once).
TopLevelErrno ReadTopLevelErrno(const char* data, std::size_t size);

}  // namespace detail
}  // namespace network
