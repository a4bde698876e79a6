#pragma once
// How every market request reads its reply (through qtservices/Reply.h), and
// the log lines it writes: "<operation> Failed." (transport),
// "<operation> Json Parse Error Code: %d", "<operation> Response Error Code: %d".
// An empty body is dropped silently.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "base/Lifeline.h"
#include "network/Http.h"
#include "qtservices/Reply.h"

namespace stock {

constexpr unsigned int kRequestTimeoutSeconds = 30;
// Index summaries, money effect, rise and fall distribution, strength rating.
constexpr unsigned int kShortRequestTimeoutSeconds = 3;
constexpr unsigned int kReferenceTimeoutSeconds = 8;

// The log lines of one operation for reply::Read.
class OperationTexts {
 public:
  explicit OperationTexts(const wchar_t* operation);
  OperationTexts(const OperationTexts&) = delete;  // the texts point into this object
  OperationTexts& operator=(const OperationTexts&) = delete;
  operator const reply::LogTexts&() const { return texts_; }

 private:
  std::wstring failed_, error_, parse_;
  reply::LogTexts texts_;
};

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
// The array "list" of the object "data" of a reply; empty when either is missing.
QJsonArray DataList(const QJsonObject& root);
}  // namespace json

}  // namespace stock
