// Every module of the local service, one Register call each (see Service.h).
#include "Service.h"

namespace localservice {

// The modules' entry points are declared here by hand, so a new module needs both a declaration
// and a call below.
void RegisterCore(Service& service);
void RegisterNewsSubjects(Service& service);
void RegisterLiveNews(Service& service);
void RegisterPush(Service& service);
void RegisterMarket(Service& service);
void RegisterPictures(Service& service);
void RegisterKLine(Service& service);
void RegisterAccounts(Service& service);
void RegisterSignIn(Service& service);
void RegisterMessages(Service& service);
void RegisterWeb(Service& service);
void RegisterAccountLists(Service& service);
void RegisterFeedback(Service& service);
void RegisterUpdates(Service& service);

// The order can matter: httplib tries patterns in the order they were added, so where two modules'
// routes overlap the earlier call wins. Start and stop callbacks also run in the order they were
// added.
void RegisterModules(Service& service) {
  RegisterCore(service);
  RegisterNewsSubjects(service);
  RegisterLiveNews(service);
  RegisterPush(service);
  RegisterMarket(service);
  RegisterPictures(service);
  RegisterKLine(service);
  RegisterAccounts(service);
  RegisterSignIn(service);
  RegisterMessages(service);
  RegisterWeb(service);
  RegisterAccountLists(service);
  RegisterFeedback(service);
  RegisterUpdates(service);
}

}  // namespace localservice
