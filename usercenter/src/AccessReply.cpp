#include "AccessReply.h"

#include <QJsonParseError>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "network/Http.h"

namespace usercenter {

const wchar_t* const kNetworkErrorText = L"网络链接错误，请检查您的网络设置！";
const wchar_t* const kServerErrorText = L"连接服务器失败，请稍后重试！";

void ParseAccessError(AccessError& error, const QJsonDocument& reply) {
  error.code = json::Int(reply.object().value(QStringLiteral("errno")));
  if (error.code == 0) {
    error.message.clear();
  } else if (error.code == -1) {
    error.message = kNetworkErrorText;
  } else {
    error.message = json::Text(reply.object().value(QStringLiteral("errmsg")));
    if (error.message.empty()) error.message = kServerErrorText;
  }
}

AccessError CheckReply(bool ok, const char* data, unsigned long long size, const RequestLogTexts& texts,
                       QJsonObject* root) {
  if (!ok && texts.failed) WriteProgramLogString(-1, texts.failed);
  AccessError error;
  error.code = -1;
  error.message = ok ? kServerErrorText : kNetworkErrorText;
  // A failed transfer hands no bytes and fails to parse like a broken body.
  const QByteArray bytes = (ok && data) ? QByteArray(data, static_cast<int>(size)) : QByteArray();
  QJsonParseError parse_error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse_error);
  if (parse_error.error != QJsonParseError::NoError) {
    if (texts.parse) WriteProgramLogNoMask(texts.parse, static_cast<int>(parse_error.error));
    return error;
  }
  ParseAccessError(error, doc);
  if (error.code != 0) {
    if (texts.response) WriteProgramLogNoMask(texts.response, static_cast<int>(error.code));
  } else if (root) {
    *root = doc.object();
  }
  return error;
}

namespace json {

std::wstring Text(const QJsonValue& value) { return value.isString() ? value.toString().toStdWString() : std::wstring(); }

int32_t Int(const QJsonValue& value) { return value.isDouble() ? value.toInt(0) : 0; }

int32_t TruncatedInt(const QJsonValue& value) {
  if (!value.isDouble()) return 0;
  const double d = std::trunc(value.toDouble());
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d))));
}

uint64_t UInt64(const QJsonValue& value) {
  if (!value.isDouble()) return 0;
  const double d = value.toDouble();
  if (!std::isfinite(d) || d < 0) return 0;
  if (d >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(d);
}

uint64_t DecimalTextUInt64(const QJsonValue& value) {
  if (!value.isString()) return 0;
  const QString text = value.toString().trimmed();
  bool ok = false;
  const qulonglong whole = text.toULongLong(&ok, 10);
  if (ok) return whole;
  const double number = text.toDouble(&ok);
  return ok ? UInt64(QJsonValue(number)) : 0;
}

int32_t DecimalTextInt32(const QJsonValue& value) {
  if (!value.isString()) return 0;
  const QString text = value.toString().trimmed();
  bool ok = false;
  const qlonglong whole = text.toLongLong(&ok, 10);
  if (ok) return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
  const double number = text.toDouble(&ok);
  return ok ? TruncatedInt(QJsonValue(number)) : 0;
}

QJsonObject Object(const QJsonObject& object, const char* key) {
  return object.value(QLatin1String(key)).toObject();
}

}  // namespace json

bool PauseUnlessEnding(long long ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + base::ScaledMs(ms);
  for (;;) {
    if (network::TransfersAborted()) return false;
    const Clock::time_point now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(20)));
  }
}

}  // namespace usercenter
