#include "DepthServices.h"

#include "newscenter/NewsCenter.h"
#include "usercenter/UserCenter.h"

namespace depth {
namespace {
std::function<IDepthPublisher*()> g_publisher;
std::function<unsigned int()> g_uid;
}  // namespace

IDepthPublisher* Publisher() { return g_publisher ? g_publisher() : GetDepthPublisher(); }

unsigned int Uid() {
  if (g_uid) return g_uid();
  IUserCenter* users = GetUserCenter();
  return users ? users->GetUid() : 0;
}

std::wstring ReadMarkTable() { return std::to_wstring(Uid()) + L"ReadCatch"; }

void SetServicesForTest(std::function<IDepthPublisher*()> publisher, std::function<unsigned int()> uid) {
  g_publisher = std::move(publisher);
  g_uid = std::move(uid);
}

}  // namespace depth
