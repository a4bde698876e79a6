#pragma once

// The rule every service reply is judged by, apart from any JSON parser:
// qtservices/Reply.h reads whole replies with it and CheckResult judges raw
// bytes with it, so the two never disagree.
#include <cstddef>

#include "network/Export.h"

namespace network {
namespace reply {

// The most bytes a reply may have; a larger body is refused unread (it is
// also the most Qt's JSON parser takes).
constexpr unsigned long long kMaxReplyBytes = 0x7FFFFFFFull;

// What the top-level "errno" of a parsed reply holds.  Repeated: the text
// writes it more than once, which parsers read differently (Qt's keeps the
// last of a few, another one of many), so no reader takes any of them.
enum class ErrnoValue { Missing, Number, Other, Repeated };

// The code logged for a reply whose "errno" cannot be read.
constexpr int kUnreadableErrno = -1;

// True when "errno" is a whole number within int, which `code` then holds;
// false (and kUnreadableErrno) for a missing "errno", a text, a fraction, a
// number beyond int or any other value.  A reply succeeds exactly when this
// is true with code 0.
SKELLAN_EXPORT bool ReadErrno(ErrnoValue kind, double number, int* code);

// How much of a text a scan checks.  Whole: all of it, as CheckResult does.
// TopLevel: only for a text Qt's JSON reader has taken (which the whole scan
// takes too): the top-level member names and the "errno" value are read as
// the whole scan reads them, every other value is passed over by its quotes
// and brackets unchecked.
enum class ScanDepth { Whole, TopLevel };

// What the top-level "errno" of a JSON text holds, read from its bytes as
// CheckResult reads them; false (and nothing written) when the text is not
// one JSON object or array.
SKELLAN_EXPORT bool ScanErrno(const char* data, std::size_t size, ErrnoValue* kind, double* number,
                              ScanDepth depth = ScanDepth::Whole);

// True when no two members of the text can be named "errno": its bytes hold
// "errno" (quotes included) at most once, and no escape that may stand for a
// letter of the name ("\e", "\o", "\u006.", "\u007.").  For such a text a
// parser that keeps one member of a name has read the top-level "errno" as
// the scans read it, so a reader that has parsed it needs no scan.
SKELLAN_EXPORT bool NamesErrnoAtMostOnce(const char* data, std::size_t size);

// The one overflow rule of the typed member readers: `number` truncated
// toward zero is read only when it lies in [low, high_exclusive); NaN,
// infinities and anything outside are not read.
SKELLAN_EXPORT bool TruncatedWithin(double number, double low, double high_exclusive, double* truncated);

}  // namespace reply
}  // namespace network
