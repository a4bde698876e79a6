/*
 * Turns the raw bytes of an HTTP reply into a JSON root object plus a status, and reads single
 * JSON values as plain C++ types. ReadAsyncReply screens the transport result and the size, then
 * passes the body to ReadReplyBody, which parses it and logs failures. A nonzero "errno" is logged
 * and handed out through errnum, yet the status is still Read, so the status alone does not tell
 * that the server accepted the request. The json helpers give zero, false or empty text for a
 * value of the wrong type.
 */
#include "newscenter/NewsReply.h"

#include <cmath>
#include <limits>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include "base/ProgramLog.h"

namespace newscenter {

void LogTransportFailure(const ReplyLogTexts& texts) {
  if (texts.failed) WriteProgramLogString(-1, texts.failed);
}

ReplyStatus ReadReplyBody(const char* data, std::size_t size, const ReplyLogTexts& texts, QJsonObject* root,
                          int* errnum) {
  // Cleared before the early returns, so a caller never reads a stale code; root stays untouched
  // unless the body parses.
  if (errnum) *errnum = 0;
  if (!data || size == 0) return ReplyStatus::Empty;
  QJsonParseError error;
  // fromRawData does not copy: the buffer must stay valid until the parse is done.
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray::fromRawData(data, static_cast<int>(size)), &error);
  if (error.error != QJsonParseError::NoError) {
    if (texts.parse) WriteProgramLogNoMask(texts.parse, static_cast<int>(error.error));
    return ReplyStatus::ParseError;
  }
  // A body whose top level is an array yields an empty object here, hence code 0 and status Read.
  const QJsonObject object = doc.object();
  const int code = json::Int(object.value(QStringLiteral("errno")));
  if (code != 0 && texts.error) WriteProgramLogNoMask(texts.error, code);
  if (errnum) *errnum = code;
  if (root) *root = object;
  return ReplyStatus::Read;
}

ReplyStatus ReadAsyncReply(bool ok, const char* data, unsigned long long size, const ReplyLogTexts& texts,
                           QJsonObject* root, int* errnum) {
  if (errnum) *errnum = 0;
  if (!ok) {
    LogTransportFailure(texts);
    return ReplyStatus::TransportFailed;
  }
  // Qt's parser takes at most 2 GiB; a larger body cannot be a reply of ours.
  if (size > static_cast<unsigned long long>(std::numeric_limits<int>::max())) {
    if (texts.parse) WriteProgramLogNoMask(texts.parse, static_cast<int>(QJsonParseError::DocumentTooLarge));
    return ReplyStatus::ParseError;
  }
  return ReadReplyBody(data, static_cast<std::size_t>(size), texts, root, errnum);
}

namespace json {

int Int(const QJsonValue& value) { return value.toInt(0); }

bool IntBool(const QJsonValue& value) { return value.toInt(0) != 0; }

bool VariantBool(const QJsonValue& value) { return value.toVariant().toBool(); }

unsigned long long UInt64(const QJsonValue& value) {
  if (!value.isDouble()) return 0;
  const QVariant variant = value.toVariant();
  // A whole number is taken as an integer because a double would round it above 2^53:
  // 9007199254740993 would come out as 9007199254740992.
  if (variant.userType() == QMetaType::LongLong) {
    const qlonglong whole = variant.toLongLong();
    return whole < 0 ? 0 : static_cast<unsigned long long>(whole);
  }
  const double number = value.toDouble(0);
  if (!(number > 0)) return 0;  // negatives, zero and NaN
  // The bound is 2^64; converting a double that large is undefined, so it is clamped first.
  if (number >= 18446744073709551616.0) return std::numeric_limits<unsigned long long>::max();
  return static_cast<unsigned long long>(number);
}

long long WholeInt64(const QJsonValue& value) {
  if (!value.isDouble()) return 0;
  const QVariant variant = value.toVariant();
  if (variant.userType() == QMetaType::LongLong) return variant.toLongLong();
  const double number = value.toDouble(0);
  // A fraction is refused, not cut: 1.5 gives 0.
  if (!std::isfinite(number) || std::trunc(number) != number) return 0;
  // The lower bound, -2^63, still fits; the upper one, 2^63, does not, hence the >=.
  if (number < -9223372036854775808.0 || number >= 9223372036854775808.0) return 0;
  return static_cast<long long>(number);
}

int TruncatedInt(const QJsonValue& value) {
  const double number = value.toDouble(0);
  // Clamped before the cast, which then only drops the fraction: 2.9 gives 2 and -2.9 gives -2.
  if (number >= 2147483647.0) return std::numeric_limits<int>::max();
  if (number <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(number);
}

double Double(const QJsonValue& value) { return value.toDouble(0); }

std::wstring WString(const QJsonValue& value) { return value.toString().toStdWString(); }

int DecimalTextInt(const QJsonValue& value) {
  if (!value.isString()) return 0;
  bool ok = false;
  // The whole text has to be a number: "12" gives 12, "12a" gives 0.
  const int number = value.toString().toInt(&ok, 10);
  return ok ? number : 0;
}

}  // namespace json
}  // namespace newscenter
