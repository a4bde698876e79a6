// Every module of the local service, one Register call each (see Service.h).
#include "Service.h"

namespace localservice {

void RegisterCore(Service& service);

void RegisterModules(Service& service) {
  RegisterCore(service);
}

}  // namespace localservice
