/*
 * Turns the bytes of a JSON reply into a Reply holding a status, an errno code, a message and the
 * root object, and reads typed values out of JSON with a fallback. Read settles failed transfers
 * and empty, oversized or unparsable bodies first, then takes the errno from Qt's object through
 * Judge or from the raw bytes through ScanErrno; both ways end in JudgeErrno. The integer readers
 * check the target's range before converting and differ in whether a fraction is cut off or
 * refused.
 */
#include "qtservices/Reply.h"

#include <cmath>
#include <limits>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

#include "base/ProgramLog.h"
#include "base/Utf.h"
#include "network/ReplyRule.h"

namespace reply {

namespace {

// Read also calls this for its log line alone, dropping the result, when a failed transfer is to
// count as an unreadable body.
Reply Unreadable(QJsonParseError::ParseError error, const LogTexts& texts) {
  if (texts.parse) WriteProgramLogNoMask(texts.parse, static_cast<int>(error));
  Reply reply;
  reply.status = Status::ParseError;
  reply.code = network::reply::kUnreadableErrno;
  return reply;
}

// The parse error Qt's parser gives an empty text.
QJsonParseError::ParseError EmptyTextError() {
  QJsonParseError error;
  QJsonDocument::fromJson(QByteArray(), &error);
  return error.error;
}

// `number` truncated toward zero when it fits T.
template <class T>
bool Fit(double number, T* out) {
  // For int64_t the maximum rounds up to 2^63 as a double and the 1 is lost in rounding, which
  // leaves exactly the minimum, -2^63.
  constexpr double kLow = std::numeric_limits<T>::min() == 0 ? 0.0 : -static_cast<double>(std::numeric_limits<T>::max()) - 1;
  // A 64-bit maximum has no exact double, so the bound is one past it, built from a power of two:
  // for int32_t, 2147483647 / 2 + 1 is 1073741824, doubled to 2147483648.
  constexpr double kHighExclusive = (static_cast<double>(std::numeric_limits<T>::max() / 2 + 1)) * 2;
  double whole = 0;
  // The range check must come before the cast, since converting a double that T cannot hold is
  // undefined behaviour.
  if (!network::reply::TruncatedWithin(number, kLow, kHighExclusive, &whole)) return false;
  *out = static_cast<T>(whole);
  return true;
}

// A fraction is cut off, so 3.9 reads as 3; a value that is no number, or is outside T's range,
// gives the fallback.
template <class T>
T Truncated(const QJsonValue& value, T fallback) {
  T out = fallback;
  return value.isDouble() && Fit(value.toDouble(), &out) ? out : fallback;
}

// Below 2^53 a double holds every integer exactly, so the variant (which
// keeps an integer's digits beyond it) has nothing more to tell.
constexpr double kExactIntegers = 9007199254740992.0;

template <class T>
T Whole(const QJsonValue& value, T fallback) {
  if (!value.isDouble()) return fallback;
  const double number = value.toDouble();
  if (std::fabs(number) >= kExactIntegers) {
    // Integers from 2^53 on keep every digit in the variant.
    const QVariant variant = value.toVariant();
    if (variant.userType() == QMetaType::LongLong) {
      const qlonglong whole = variant.toLongLong();
      // The limits of T are widened to qlonglong for the comparison below, which the maximum of
      // uint64_t would not survive; UInt64 therefore has its own version of this path.
      static_assert(std::numeric_limits<T>::is_signed && sizeof(T) <= sizeof(qlonglong), "signed readers only");
      if (whole < static_cast<qlonglong>(std::numeric_limits<T>::min()) ||
          whole > static_cast<qlonglong>(std::numeric_limits<T>::max()))
        return fallback;
      return static_cast<T>(whole);
    }
  }
  T out = fallback;
  // Unlike Truncated, this refuses a fraction: 3.0 reads as 3, but 3.5 gives the fallback.
  return std::trunc(number) == number && Fit(number, &out) ? out : fallback;
}

template <class T>
T DecimalText(const QJsonValue& value, T fallback) {
  if (!value.isString()) return fallback;
  const QString text = value.toString().trimmed();
  bool ok = false;
  if constexpr (std::numeric_limits<T>::is_signed) {
    const qlonglong whole = text.toLongLong(&ok, 10);
    // Whole applies T's range: for int32_t, the text "5000000000" parses as a qlonglong and still
    // ends as the fallback.
    if (ok) return Whole(QJsonValue(whole), fallback);
  } else {
    const qulonglong whole = text.toULongLong(&ok, 10);
    if (ok) {
      if (whole > std::numeric_limits<T>::max()) return fallback;
      return static_cast<T>(whole);
    }
  }
  // Text that is no plain integer lands here: "1e3" reads as 1000 and "12.7" is cut to 12. For an
  // unsigned T so does "-5", which Fit's lower bound of 0 turns into the fallback.
  const double number = text.toDouble(&ok);
  T out = fallback;
  return ok && Fit(number, &out) ? out : fallback;
}

Reply JudgeErrno(const QJsonObject& root, network::reply::ErrnoValue kind, double number) {
  Reply reply;
  reply.root = root;
  const bool readable = network::reply::ReadErrno(kind, number, &reply.code);
  // Readability is tested first, so a code of 0 counts as success only when ReadErrno accepted the
  // errno.
  reply.status = !readable ? Status::NoErrno : reply.code == 0 ? Status::Ok : Status::Refused;
  reply.errmsg = Text(root.value(QStringLiteral("errmsg")));
  return reply;
}

}  // namespace

Reply Read(bool ok, const char* data, unsigned long long size, const LogTexts& texts, EmptyBody empty) {
  Reply reply;
  if (!ok) {
    if (texts.failed) WriteProgramLogString(-1, texts.failed);
    // A failed transfer hands no bytes: it fails to parse where the operation reads
    // an empty body so.
    if (empty == EmptyBody::Unreadable) Unreadable(EmptyTextError(), texts);
    reply.status = Status::TransportFailed;
    reply.code = network::reply::kUnreadableErrno;
    return reply;
  }
  if (!data || size == 0) {
    if (empty == EmptyBody::Unreadable) return Unreadable(EmptyTextError(), texts);
    // Where an empty body does not count as unreadable, nothing is logged and the status keeps
    // Reply's default; only the code is set.
    reply.code = network::reply::kUnreadableErrno;
    return reply;
  }
  if (size > network::reply::kMaxReplyBytes) return Unreadable(QJsonParseError::DocumentTooLarge, texts);
  QJsonParseError error;
  // fromRawData wraps the caller's bytes without copying them, and the errno scan below reads them
  // again, so data must stay valid until Read returns.
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(data, static_cast<int>(size)), &error);
  if (error.error != QJsonParseError::NoError) return Unreadable(error.error, texts);

  // The errno as the raw bytes hold it, so that this reader and CheckResult
  // agree on a member the object keeps only once.  A text that cannot name
  // it twice holds it as Qt has read it; otherwise, Qt having taken the
  // text, only its top level is scanned.
  network::reply::ErrnoValue kind = network::reply::ErrnoValue::Missing;
  double number = 0;
  if (network::reply::NamesErrnoAtMostOnce(data, static_cast<std::size_t>(size))) {
    // A document whose top level is an array gives an empty object here, so its errno counts as
    // Missing.
    reply = Judge(document.object());
  } else {
    reply = network::reply::ScanErrno(data, static_cast<std::size_t>(size), &kind, &number,
                                      network::reply::ScanDepth::TopLevel)
                ? JudgeErrno(document.object(), kind, number)
                : Judge(document.object());
  }
  if (reply.status != Status::Ok && texts.error) WriteProgramLogNoMask(texts.error, reply.code);
  return reply;
}

Reply Judge(const QJsonObject& root) {
  const QJsonValue errnum = root.value(QStringLiteral("errno"));
  const network::reply::ErrnoValue kind = errnum.isUndefined() ? network::reply::ErrnoValue::Missing
                                          : errnum.isDouble()  ? network::reply::ErrnoValue::Number
                                                               : network::reply::ErrnoValue::Other;
  return JudgeErrno(root, kind, errnum.toDouble());
}

int32_t Int(const QJsonValue& value, int32_t fallback) { return Whole(value, fallback); }
int64_t Int64(const QJsonValue& value, int64_t fallback) { return Whole(value, fallback); }
int32_t TruncatedInt(const QJsonValue& value, int32_t fallback) { return Truncated(value, fallback); }
uint32_t UInt32(const QJsonValue& value, uint32_t fallback) { return Truncated(value, fallback); }
uint64_t UInt64(const QJsonValue& value, uint64_t fallback) {
  if (!value.isDouble()) return fallback;
  // From 2^53 on the double may be off by some units: 9007199254740993 would become
  // 9007199254740992. An integer too large for qlonglong is not held as LongLong and takes the
  // double's rounded value at the end.
  if (std::fabs(value.toDouble()) >= kExactIntegers) {
    // Integers from 2^53 on keep every digit in the variant.
    const QVariant variant = value.toVariant();
    if (variant.userType() == QMetaType::LongLong) {
      const qlonglong whole = variant.toLongLong();
      return whole < 0 ? fallback : static_cast<uint64_t>(whole);
    }
  }
  return Truncated(value, fallback);
}

uint32_t UInt32(double number, uint32_t fallback) {
  uint32_t out = fallback;
  return Fit(number, &out) ? out : fallback;
}

uint64_t UInt64(double number, uint64_t fallback) {
  uint64_t out = fallback;
  return Fit(number, &out) ? out : fallback;
}

double Double(const QJsonValue& value, double fallback) { return value.isDouble() ? value.toDouble() : fallback; }
float Float(const QJsonValue& value, float fallback) {
  return value.isDouble() ? static_cast<float>(value.toDouble()) : fallback;
}
std::wstring Text(const QJsonValue& value) {
  if (!value.isString()) return std::wstring();
  // Straight from Qt's UTF-16 units into the wide text, in one pass.
  const QString text = value.toString();
  return base::Utf16ToWide(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}
// Looser than a JSON boolean, since QVariant converts: a nonzero number is true, and so is text
// other than "", "0" and "false".
bool Bool(const QJsonValue& value) { return value.toVariant().toBool(); }
int32_t DecimalTextInt(const QJsonValue& value, int32_t fallback) { return DecimalText(value, fallback); }
int64_t DecimalTextInt64(const QJsonValue& value, int64_t fallback) { return DecimalText(value, fallback); }
uint64_t DecimalTextUInt64(const QJsonValue& value, uint64_t fallback) { return DecimalText(value, fallback); }

// A missing member or one that is no object gives an empty object, so nested lookups can be
// chained without checks.
QJsonObject Object(const QJsonObject& object, const char* name) { return object.value(QLatin1String(name)).toObject(); }

}  // namespace reply
