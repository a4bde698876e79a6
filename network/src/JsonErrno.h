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
// "errno" member holds (Repeated when it is there more than once).  With
// reply::ScanDepth::TopLevel the text must be one the Qt reader has taken:
// only the top-level names and "errno" are read, other values passed over.
TopLevelErrno ReadTopLevelErrno(const char* data, std::size_t size,
                                reply::ScanDepth depth = reply::ScanDepth::Whole);

}  // namespace detail
}  // namespace network
