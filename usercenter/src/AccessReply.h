#pragma once
// How every user-centre request judges its answer: the reply check, the
// preset errors and the log lines.
#include <QJsonDocument>

#include "qtservices/Reply.h"
#include "usercenter/UserTypes.h"

namespace usercenter {

extern const wchar_t* const kNetworkErrorText;  // "网络链接错误，请检查您的网络设置！"
extern const wchar_t* const kServerErrorText;   // "连接服务器失败，请稍后重试！"

constexpr unsigned int kRequestTimeoutSeconds = 30;

// Log lines of one operation (failed, errno not 0, parse); a null text
// writes no line.
using RequestLogTexts = reply::LogTexts;

// The reply check: the code and the user's text of a reply read through
// ReadAccessReply.  Code 0 only for a reply whose errno is 0; -1 with the
// network text after a transport failure, -1 with the server text for a
// reply that is not JSON or has no whole-number errno; otherwise the
// server's errno with its errmsg (the network text for errno -1).
AccessError AccessErrorOf(const reply::Reply& answer);
// The same check on a parsed reply document.
void ParseAccessError(AccessError& error, const QJsonDocument& document);

// How every user-centre handler reads a reply: a failed transfer or an empty
// body also fails to parse, with the parse line.
inline reply::Reply ReadAccessReply(bool ok, const char* data, unsigned long long size, const RequestLogTexts& texts) {
  return reply::Read(ok, data, size, texts, reply::EmptyBody::Unreadable);
}

}  // namespace usercenter
