#pragma once

#include <functional>

class ITelegraphPublisher;
class IUserCollection;

// The services the telegraph widgets call: the news service's publisher and
// the user centre's collections, unless a test put others in.
namespace telegraph {

ITelegraphPublisher* Publisher();
IUserCollection* Collections();
// Null functions restore the services' own factories.
void SetServicesForTest(std::function<ITelegraphPublisher*()> publisher,
                        std::function<IUserCollection*()> collections);

}  // namespace telegraph
