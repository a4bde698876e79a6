#pragma once
// How every market request checks its reply, and the log lines it writes:
// "<operation> Failed." (transport), "<operation> Json Parse Error Code: %d",
// "<operation> Response Error Code: %d".  An empty body is dropped silently.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "base/Lifeline.h"
#include "network/Http.h"

namespace stock {

constexpr unsigned int kRequestTimeoutSeconds = 30;
// Index summaries, money effect, rise and fall distribution, strength rating.
constexpr unsigned int kShortRequestTimeoutSeconds = 3;
constexpr unsigned int kReferenceTimeoutSeconds = 8;

// True when `root` holds a reply with errno 0 (absent counts as 0).
bool ReadReplyBody(const char* data, std::size_t size, const wchar_t* operation, QJsonObject* root);
// All checks of an asynchronous reply (HttpResponseCallback arguments).
bool ReadAsyncReply(bool ok, const char* data, unsigned long long size, const wchar_t* operation,
                    QJsonObject* root);

// GetAsyn whose handler runs on the transport's thread only while `life`
// says its subject is there.
template <class Handler>
void GetAsynWhileAlive(const std::wstring& url, unsigned int timeout_seconds, const base::LifelinePtr& life,
                       Handler on_reply) {
  GetAsyn(
      url,
      [life, on_reply](bool ok, const char* data, unsigned long long size) {
        life->Run([&] { on_reply(ok, data, size); });
      },
      std::map<std::string, std::string>(), timeout_seconds);
}

namespace json {
// A number, 0 for anything else; `was_null` tells a JSON null.
double Double(const QJsonValue& value, bool* was_null = nullptr);
std::wstring WString(const QJsonValue& value);
// The array "list" of the object "data" of a reply; empty when either is missing.
QJsonArray DataList(const QJsonObject& root);
// Members of an object by name; a missing or mistyped member reads as 0,
// empty text or an empty object.
QJsonObject Member(const QJsonObject& object, const char* name);
// Truncated toward zero, saturating (quote::ToInt32).
std::int32_t Int(const QJsonObject& object, const char* name);
float Float(const QJsonObject& object, const char* name);
std::wstring Text(const QJsonObject& object, const char* name);
}  // namespace json

}  // namespace stock
