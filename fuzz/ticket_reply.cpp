// The push connection's ticket reply (/v2/conn_info/get) and its masking.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pushconnection/LongConnnect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> reply(data, data + size);
  CLongConnnect::Ticket ticket;
  PraseParam(reply, ticket);
  MaskTicketReply(std::string(reply.begin(), reply.end()));
  return 0;
}
