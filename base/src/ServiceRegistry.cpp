/*
 * Keeps one process-wide list of live gates behind a mutex. A gate enters it on construction and
 * leaves it on destruction, so the reopening walk meets no destroyed gate.
 */
#include "base/ServiceRegistry.h"

#include <algorithm>

#include "base/ProgramLog.h"
#include "TestSeam.h"

namespace base {
namespace {

struct Gates {
  std::mutex mutex;
  std::vector<ServiceRegistryGate*> list;
};

// Never destroyed, like the registries themselves.
Gates& AllGates() {
  static Gates* gates = new Gates;
  return *gates;
}

}  // namespace

ServiceRegistryGate::ServiceRegistryGate(const wchar_t* name) : name_(name) {
  Gates& gates = AllGates();
  std::lock_guard<std::mutex> lock(gates.mutex);
  gates.list.push_back(this);
}

ServiceRegistryGate::~ServiceRegistryGate() {
  Gates& gates = AllGates();
  std::lock_guard<std::mutex> lock(gates.mutex);
  gates.list.erase(std::remove(gates.list.begin(), gates.list.end(), this), gates.list.end());
}

void ServiceRegistryGate::Open() {
  // Clearing this as well lets the first refusal after a later close be logged again.
  logged_.store(false);
  closed_.store(false);
}

void ServiceRegistryGate::Refused() {
  // The exchange returns the old value, so when several threads are refused at once, just one
  // writes the line.
  if (!logged_.exchange(true)) WriteProgramLogNoMask(L"%s: service requested after teardown.", name_);
}

void ServiceRegistryGate::Waiting() { WriteProgramLogNoMask(L"%s: teardown waits for a call under way.", name_); }

namespace seam {
void ReopenServiceRegistries() {
  Gates& gates = AllGates();
  std::lock_guard<std::mutex> lock(gates.mutex);
  for (ServiceRegistryGate* gate : gates.list) gate->Open();
}
}  // namespace seam

}  // namespace base
