// The reply reader of every service: the raw check (CheckResult) and the Qt
// reader with its typed member readers, which must judge every reply alike:
// they take the same texts as JSON and read the same "errno".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <QJsonArray>

#include "network/Http.h"
#include "qtservices/Reply.h"

namespace {

void ReadMembers(const QJsonObject& object) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QJsonValue value = it.value();
    reply::Int(value);
    reply::Int64(value);
    reply::TruncatedInt(value);
    reply::UInt32(value);
    reply::UInt64(value);
    reply::Double(value);
    reply::Text(value);
    reply::Bool(value);
    reply::DecimalTextInt(value);
    reply::DecimalTextInt64(value);
    reply::DecimalTextUInt64(value);
    if (value.isObject()) reply::Object(object, it.key().toUtf8().constData());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> body(data, data + size);
  const bool raw = CheckResult(body);
  const reply::Reply answer =
      reply::ReadBody(body.data(), body.size(), reply::LogTexts{nullptr, nullptr, nullptr});
  if (raw != answer.ok()) std::abort();
  // The input as a member beside "errno": 0, so that every text, not only
  // a successful reply, is judged by both: JSON to one is JSON to the other.
  std::string text = "{\"errno\":0,\"m\":";
  text.append(body.begin(), body.end());
  text += '}';
  const std::vector<char> member(text.begin(), text.end());
  const reply::Reply wrapped = reply::ReadBody(member.data(), member.size(), reply::LogTexts{nullptr, nullptr, nullptr});
  if (CheckResult(member) != wrapped.ok()) std::abort();
  ReadMembers(answer.root);
  ReadMembers(reply::Object(answer.root, "data"));
  for (const QJsonValue& element : answer.root.value(QStringLiteral("data")).toArray())
    ReadMembers(element.toObject());
  return 0;
}
