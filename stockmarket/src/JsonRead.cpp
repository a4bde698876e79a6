#include "JsonRead.h"

#include <cmath>

#include <QJsonDocument>

#include "base/ProgramLog.h"

namespace stock {
namespace json {

bool ParseReply(const char* data, std::size_t size, const wchar_t* parse_text, const wchar_t* error_text,
                QJsonObject* root) {
  QJsonParseError error;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromRawData(data, static_cast<int>(size)), &error);
  if (error.error != QJsonParseError::NoError) {
    if (parse_text) WriteProgramLogNoMask(parse_text, static_cast<int>(error.error));
    return false;
  }
  const QJsonObject object = document.object();
  const int errnum = object.value(QStringLiteral("errno")).toInt(0);
  if (errnum != 0) {
    if (error_text) WriteProgramLogNoMask(error_text, errnum);
    return false;
  }
  *root = object;
  return true;
}

uint32_t DigitsNumber(const QString& text) {
  uint64_t number = 0;
  bool any = false;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
    any = true;
    number = number * 10 + static_cast<uint64_t>(c.unicode() - '0');
    if (number > 0xFFFFFFFFull) return 0;
  }
  return any ? static_cast<uint32_t>(number) : 0;
}

uint32_t ToUInt32(double value) {
  if (!std::isfinite(value) || value < 0 || value >= 4294967296.0) return 0;
  return static_cast<uint32_t>(value);
}

uint64_t ToUInt64(double value) {
  if (!std::isfinite(value) || value < 0 || value >= 18446744073709551616.0) return 0;
  return static_cast<uint64_t>(value);
}

}  // namespace json
}  // namespace stock
