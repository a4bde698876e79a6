// A stand-in for quorvane-decoder that never says it is ready: it reads what
// it is sent until the client closes its channel, and answers nothing.
#include <unistd.h>

#include "../decoder/DecoderProtocol.h"

int main() {
  char sent[4096];
  while (::read(decoderprotocol::kChannelFd, sent, sizeof sent) > 0) {
  }
  return 0;
}
