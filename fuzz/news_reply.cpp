// The reply reader every news request goes through, and the record readers of
// the telegraph pages asked for by the user (earlier flashes).
#include <cstddef>
#include <cstdint>

#include <QJsonObject>

#include "newscenter/NewsReply.h"
#include "newscenter/TelegraphRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QJsonObject root;
  int errnum = 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  if (newscenter::ReadReplyBody(bytes, size, newscenter::logtext::kRequestEarlierTelegraph, &root, &errnum) ==
      newscenter::ReplyStatus::Read) {
    newsrules::ParseEarlierTelegraphs(root);
  }
  newscenter::ReadAsyncReply(true, size ? bytes : nullptr, size, newscenter::logtext::kRequestCountInfo, &root);
  return 0;
}
