#pragma once
// The skeleton that the polled list subjects share: every key of an active
// observer that Wanted() accepts becomes one signed request (Url), whose reply
// passes the one reply check and is then read (Read) into the record that the
// key's observers get.  A subject supplies the URL and the reading; the
// request, the lifeline and the delivery are here.
#include <functional>
#include <string>
#include <vector>

#include <QJsonObject>

#include "MarketReply.h"
#include "stockmarket/TimerSubject.h"

namespace stock {

template <class Interface, class Key, class Data>
class PolledList : public Interface {
 public:
  void Fetch() override {
    std::vector<Key> keys;
    this->GetKeys(&keys);
    for (const Key& key : keys) {
      if (Wanted(key)) RequestKey(key);
    }
  }
  int GetInterval() override { return MarketPhaseInterval(); }

  // One request for `key`, now.
  void RequestKey(const Key& key) {
    const std::function<bool()> current = Started(key);
    const wchar_t* operation = Operation();
    GetAsynWhileAlive(Url(key), Timeout(), this->ReplyLifeline(),
                      [this, key, current, operation](bool ok, const char* data, unsigned long long size) {
                        // Overtaken by a newer request of the key: its reply is the one to show.
                        if (ok && current && !current()) return;
                        const reply::Reply answer = reply::Read(ok, data, size, OperationTexts(operation));
                        if (!answer.ok()) return;
                        Data record{};
                        if (Read(answer.root, key, &record)) this->NotifyKey(record, key);
                      });
  }

 protected:
  virtual bool Wanted(const Key&) { return true; }
  virtual std::wstring Url(const Key& key) = 0;
  // The name the reply check logs under.
  virtual const wchar_t* Operation() const = 0;
  virtual unsigned int Timeout() const { return kRequestTimeoutSeconds; }
  // Called as a request of `key` starts; the check it returns tells, when the
  // reply has come, whether that reply is still current (empty: always).
  virtual std::function<bool()> Started(const Key&) { return {}; }
  // The record of a reply that passed the check; false delivers nothing.
  virtual bool Read(const QJsonObject& root, const Key& key, Data* record) = 0;
};

}  // namespace stock
