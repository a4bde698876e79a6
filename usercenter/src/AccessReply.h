#pragma once
// How every user-centre request judges its answer: the reply check, the
// preset errors and the log lines.
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <string>

#include "usercenter/UserTypes.h"

namespace usercenter {

extern const wchar_t* const kNetworkErrorText;  // "网络链接错误，请检查您的网络设置！"
extern const wchar_t* const kServerErrorText;   // "连接服务器失败，请稍后重试！"

constexpr unsigned int kRequestTimeoutSeconds = 30;

// Log lines of one operation; a null text writes no line.
struct RequestLogTexts {
  const wchar_t* failed;    // transport failure, written as it is
  const wchar_t* parse;     // "%d" = Qt's parse-error code
  const wchar_t* response;  // "%d" = errno
};

// The reply check: "errno" (0 when missing or not a number) and the text for
// the user.
void ParseAccessError(AccessError& error, const QJsonDocument& reply);

// The common steps of a reply handler (HttpResponseCallback arguments):
// transport failure, JSON parse, reply check, each logged.  The result is
// code 0 only when the reply parsed and its errno is 0; `root` then holds the
// reply object.
AccessError CheckReply(bool ok, const char* data, unsigned long long size, const RequestLogTexts& texts,
                       QJsonObject* root);

// Sleeps `ms` (through the timing hook) unless the program ends its transfers
// meanwhile, which its shut-down does first: false then, at once, so that a
// pausing task never holds the task manager's revoke and the shut-down.
bool PauseUnlessEnding(long long ms);

// Reading JSON values into record fields; anything of another type reads as
// the field's default.
namespace json {
std::wstring Text(const QJsonValue& value);
// Whole numbers in the 32-bit range; anything else 0.
int32_t Int(const QJsonValue& value);
// A JSON number truncated toward zero, low 32 bits kept; anything else 0.
int32_t TruncatedInt(const QJsonValue& value);
// A JSON number as unsigned 64-bit, fraction dropped; negatives and anything else 0.
uint64_t UInt64(const QJsonValue& value);
// A JSON text holding a decimal number, truncated to unsigned 64-bit;
// anything else 0.
uint64_t DecimalTextUInt64(const QJsonValue& value);
// A JSON text holding a decimal number, truncated toward zero, low 32 bits
// kept; anything else 0.
int32_t DecimalTextInt32(const QJsonValue& value);
// The member `key` of `object` as an object; empty when missing or another type.
QJsonObject Object(const QJsonObject& object, const char* key);
}  // namespace json

}  // namespace usercenter
