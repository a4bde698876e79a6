#include "MarketReply.h"

#include <limits>

#include <QJsonDocument>
#include <QJsonParseError>

#include "QuoteRules.h"
#include "base/ProgramLog.h"

namespace stock {

bool ReadReplyBody(const char* data, std::size_t size, const wchar_t* operation, QJsonObject* root) {
  if (!data || size == 0) return false;
  QJsonParseError error;
  QJsonDocument doc;
  // Qt's parser takes at most 2 GiB; a larger body cannot be a reply of ours.
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    error.error = QJsonParseError::DocumentTooLarge;
  else
    doc = QJsonDocument::fromJson(QByteArray::fromRawData(data, static_cast<int>(size)), &error);
  if (error.error != QJsonParseError::NoError) {
    const std::wstring format = std::wstring(operation) + L" Json Parse Error Code: %d";
    WriteProgramLogNoMask(format.c_str(), static_cast<int>(error.error));
    return false;
  }
  const QJsonObject object = doc.object();
  const int code = object.value(QStringLiteral("errno")).toInt(0);
  if (code != 0) {
    const std::wstring format = std::wstring(operation) + L" Response Error Code: %d";
    WriteProgramLogNoMask(format.c_str(), code);
    return false;
  }
  if (root) *root = object;
  return true;
}

bool ReadAsyncReply(bool ok, const char* data, unsigned long long size, const wchar_t* operation,
                    QJsonObject* root) {
  if (!ok) {
    WriteProgramLogString(-1, (std::wstring(operation) + L" Failed.").c_str());
    return false;
  }
  if (size > std::numeric_limits<std::size_t>::max()) size = std::numeric_limits<std::size_t>::max();
  return ReadReplyBody(data, static_cast<std::size_t>(size), operation, root);
}

namespace json {

double Double(const QJsonValue& value, bool* was_null) {
  if (was_null) *was_null = value.isNull();
  return value.toDouble(0);
}

std::wstring WString(const QJsonValue& value) { return value.toString().toStdWString(); }

QJsonArray DataList(const QJsonObject& root) {
  return root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
}

QJsonObject Member(const QJsonObject& object, const char* name) { return object.value(QLatin1String(name)).toObject(); }

std::int32_t Int(const QJsonObject& object, const char* name) {
  return quote::ToInt32(Double(object.value(QLatin1String(name))));
}

float Float(const QJsonObject& object, const char* name) {
  return static_cast<float>(Double(object.value(QLatin1String(name))));
}

std::wstring Text(const QJsonObject& object, const char* name) { return WString(object.value(QLatin1String(name))); }

}  // namespace json
}  // namespace stock
