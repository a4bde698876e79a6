/*
 * Defines the manager's constructor and destructor, and instantiates its singleton template here.
 */
#include "common/Singleton.h"

namespace common {

CSingletonMgr::CSingletonMgr() = default;
CSingletonMgr::~CSingletonMgr() = default;

}  // namespace common

template class pattern::CSingleton<common::CSingletonMgr>;
