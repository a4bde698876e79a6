#include "DumpNames.h"

namespace klavendt {

bool IsPendingDumpName(const std::string& name) {
  // Only the handler's own names: any other bytes might not come back whole
  // from the uploader's command line (a name that is no UTF-8, a quote), and
  // the dump would then be tried on every start and never sent.
  const std::string head = "Quorvane-";
  const std::string tail = ".crash";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  for (size_t i = head.size(); i < name.size() - tail.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

}  // namespace klavendt
