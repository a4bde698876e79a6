#include "common/Singleton.h"

namespace common {

CSingletonMgr::CSingletonMgr() = default;
CSingletonMgr::CSingletonMgr(const CSingletonMgr& other) = default;
CSingletonMgr& CSingletonMgr::operator=(const CSingletonMgr& other) = default;
CSingletonMgr::~CSingletonMgr() = default;

}  // namespace common

Tallomir::Tallomir() = default;
Tallomir::Tallomir(const Tallomir&) = default;
Tallomir& Tallomir::operator=(const Tallomir&) = default;
Tallomir::~Tallomir() = default;

template class pattern::CSingleton<common::CSingletonMgr>;
