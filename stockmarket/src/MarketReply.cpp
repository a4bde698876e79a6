/*
 * Builds the log texts of a request and digs the list out of a reply.
 */
#include "MarketReply.h"

namespace stock {

// texts_ takes pointers into the three strings, so it must stay declared after them.
OperationTexts::OperationTexts(const wchar_t* operation)
    : failed_(std::wstring(operation) + L" Failed."),
      error_(std::wstring(operation) + L" Response Error Code: %d"),
      parse_(std::wstring(operation) + L" Json Parse Error Code: %d"),
      texts_{failed_.c_str(), error_.c_str(), parse_.c_str()} {}

namespace json {

QJsonArray DataList(const QJsonObject& root) {
  return root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
}

}  // namespace json
}  // namespace stock
