#include "common/Singleton.h"

namespace common {

CSingletonMgr::CSingletonMgr() = default;
CSingletonMgr::CSingletonMgr(const CSingletonMgr& other) = default;
CSingletonMgr& CSingletonMgr::operator=(const CSingletonMgr& other) = default;
CSingletonMgr::~CSingletonMgr() = default;

}  // namespace common

template class pattern::CSingleton<common::CSingletonMgr>;
