/*
 * Maps a judged reply to the code and user text that completions receive; the document variant
 * goes through the same mapping, so both give equal results.
 */
#include "AccessReply.h"

#include "base/ProgramLog.h"

namespace usercenter {

const wchar_t* const kNetworkErrorText = L"网络链接错误，请检查您的网络设置！";
const wchar_t* const kServerErrorText = L"连接服务器失败，请稍后重试！";

AccessError AccessErrorOf(const reply::Reply& answer) {
  AccessError error;
  switch (answer.status) {
    case reply::Status::Ok:
      error.code = 0;
      error.message.clear();
      break;
    case reply::Status::Refused:
      error.code = answer.code;
      error.message = answer.code == -1 ? kNetworkErrorText : answer.errmsg;
      // A refusal without errmsg, say code 7, still needs a text, since an empty message belongs
      // to success.
      if (error.message.empty()) error.message = kServerErrorText;
      break;
    case reply::Status::TransportFailed:
      error.code = -1;
      error.message = kNetworkErrorText;
      break;
    default:
      error.code = -1;
      error.message = kServerErrorText;
      break;
  }
  return error;
}

void ParseAccessError(AccessError& error, const QJsonDocument& document) {
  // Overwrites both fields; a document holding an array or nothing is judged as an empty object.
  error = AccessErrorOf(reply::Judge(document.object()));
}

}  // namespace usercenter
