// The reply reader every service goes through, and the record readers of
// the telegraph pages asked for by the user (earlier flashes).
#include <cstddef>
#include <cstdint>

#include "newscenter/NewsReply.h"
#include "newscenter/TelegraphRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const reply::Reply answer = reply::ReadBody(bytes, size, newscenter::logtext::kRequestEarlierTelegraph);
  if (answer.parsed()) newsrules::ParseEarlierTelegraphs(answer.root);
  return 0;
}
