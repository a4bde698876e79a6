/*
 * Picks the telegraph publisher and collections on each call, from a stored function if one is
 * set.
 */
#include "Services.h"

#include "newscenter/NewsCenter.h"
#include "newscenter/TelegraphTypes.h"
#include "usercenter/UserCenter.h"

namespace telegraph {
namespace {
std::function<ITelegraphPublisher*()> g_publisher;
std::function<IUserCollection*()> g_collections;
}  // namespace

ITelegraphPublisher* Publisher() { return g_publisher ? g_publisher() : GetTelegraphPublisher(); }
IUserCollection* Collections() { return g_collections ? g_collections() : GetUserCollection(); }

// Both are replaced at once, so passing a function for one and null for the other resets the
// other.
void SetServicesForTest(std::function<ITelegraphPublisher*()> publisher,
                        std::function<IUserCollection*()> collections) {
  g_publisher = std::move(publisher);
  g_collections = std::move(collections);
}

}  // namespace telegraph
