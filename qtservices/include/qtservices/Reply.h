#pragma once

// How every service reads a reply: the transport's result, the size guard,
// the JSON parse, the "errno"/"errmsg" rule (network/ReplyRule.h) and the
// typed member readers.  Each step that fails writes the operation's line.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "qtservices/Export.h"

namespace reply {

// Log lines of one operation; a null text writes no line.
struct LogTexts {
  const wchar_t* failed;  // transport failure, written as it is
  const wchar_t* error;   // "errno" not 0, "%d" = the code
  const wchar_t* parse;   // unreadable JSON, "%d" = Qt's parse-error code
};

enum class Status {
  TransportFailed,  // the failure line written
  Empty,            // no body
  ParseError,       // not JSON, or larger than the size guard: the parse line written
  Refused,          // JSON whose "errno" is a whole number other than 0
  NoErrno,          // JSON whose "errno" is missing, written more than once or not a whole number in int
  Ok,               // JSON whose "errno" is the number 0
};

// An empty body is each operation's choice: nothing to say, or a body
// that fails to parse like any broken one (the parse line written).
enum class EmptyBody { Silent, Unreadable };

struct Reply {
  Status status = Status::Empty;
  int code = 0;         // 0 when Ok; the "errno" when Refused; -1 otherwise
  QJsonObject root;     // the top-level object whenever the body was JSON
  std::wstring errmsg;  // "errmsg" when it is a text

  bool ok() const { return status == Status::Ok; }
  // JSON was read (some Parts read a refused reply all the same).
  bool parsed() const { return status == Status::Ok || status == Status::Refused || status == Status::NoErrno; }
};

// The "errno"/"errmsg" rule on a reply already parsed (Ok, Refused or
// NoErrno); writes nothing.
LUMISK_EXPORT Reply Judge(const QJsonObject& root);

// All steps of a reply (the HttpResponseCallback arguments).  A reply that is
// JSON but not Ok writes the error line with `code`.
LUMISK_EXPORT Reply Read(bool ok, const char* data, unsigned long long size, const LogTexts& texts,
                         EmptyBody empty = EmptyBody::Silent);
// The same for a body a synchronous request left.
inline Reply ReadBody(const char* data, std::size_t size, const LogTexts& texts, EmptyBody empty = EmptyBody::Silent) {
  return Read(true, data, size, texts, empty);
}

// Typed member readers.  A value of another type, and a number that does not
// fit the type once truncated toward zero, is not read: the reader answers
// `fallback`, the field's default.
// A whole number; a fraction is not read.
LUMISK_EXPORT int32_t Int(const QJsonValue& value, int32_t fallback = 0);
LUMISK_EXPORT int64_t Int64(const QJsonValue& value, int64_t fallback = 0);
// A number truncated toward zero.
LUMISK_EXPORT int32_t TruncatedInt(const QJsonValue& value, int32_t fallback = 0);
LUMISK_EXPORT uint32_t UInt32(const QJsonValue& value, uint32_t fallback = 0);
LUMISK_EXPORT uint64_t UInt64(const QJsonValue& value, uint64_t fallback = 0);
// A plain number (the K-line and minute-line arrays) truncated toward zero.
LUMISK_EXPORT uint32_t UInt32(double number, uint32_t fallback = 0);
LUMISK_EXPORT uint64_t UInt64(double number, uint64_t fallback = 0);
LUMISK_EXPORT double Double(const QJsonValue& value, double fallback = 0);
LUMISK_EXPORT float Float(const QJsonValue& value, float fallback = 0);
// Text; anything else empty.
LUMISK_EXPORT std::wstring Text(const QJsonValue& value);
// As a Qt variant converts to bool (true, a non-zero number, a text other
// than "", "0" and "false").
LUMISK_EXPORT bool Bool(const QJsonValue& value);
// A text holding a decimal number (blanks around it allowed), truncated
// toward zero.
LUMISK_EXPORT int32_t DecimalTextInt(const QJsonValue& value, int32_t fallback = 0);
LUMISK_EXPORT int64_t DecimalTextInt64(const QJsonValue& value, int64_t fallback = 0);
LUMISK_EXPORT uint64_t DecimalTextUInt64(const QJsonValue& value, uint64_t fallback = 0);

// Members of an object by name (missing or mistyped read as above).
LUMISK_EXPORT QJsonObject Object(const QJsonObject& object, const char* name);
inline int32_t Int(const QJsonObject& object, const char* name) { return Int(object.value(QLatin1String(name))); }
inline int32_t TruncatedInt(const QJsonObject& object, const char* name) {
  return TruncatedInt(object.value(QLatin1String(name)));
}
inline float Float(const QJsonObject& object, const char* name) { return Float(object.value(QLatin1String(name))); }
inline std::wstring Text(const QJsonObject& object, const char* name) { return Text(object.value(QLatin1String(name))); }

}  // namespace reply
