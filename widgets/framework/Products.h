#pragma once
// The product registry's window of that class name and id, made by `make`
// when there is none: windows that need their services at construction.
#include <string>

#include "common/Singleton.h"

namespace fennimor {

template <class Make>
IProduct* ProductOf(const std::wstring& className, const std::wstring& id, Make make) {
  common::TProductLazyFactorys::List& list =
      pattern::CSingleton<common::CSingletonMgr>::GetInstance()->GetProductLazyFactorys()->Products()[className];
  for (common::TProductLazyFactorys::Entry& entry : list)
    if (entry.id == id) return entry.product;
  IProduct* product = make();
  product->OnCreate();
  list.push_back(common::TProductLazyFactorys::Entry{id, product});
  return product;
}

}  // namespace fennimor
