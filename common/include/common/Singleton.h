#pragma once

// Process-wide singletons and the registry of once-per-key products.
#include <list>
#include <map>
#include <string>
#include <utility>

#include "common/Export.h"

namespace pattern {

// The lazily created instance of T: built on the first call (once, also
// when threads race) and never destroyed, so task, poll and I/O threads that
// still run while the process exits never find it gone.  Shared libraries
// built from this header share one instance per T: the template is exported,
// so the static has vague linkage and default visibility whenever T is
// exported too.
template <class T>
class TALLOMIR_EXPORT CSingleton {
 public:
  static T* GetInstance() {
    static T* const instance = new T;
    return instance;
  }
  CSingleton& operator=(const CSingleton&) { return *this; }
};

}  // namespace pattern

// A product of the registry (a window that exists once per class name and
// id).  The registry calls OnCreate right after creating it and OnRelease
// right before deleting it.
struct TALLOMIR_EXPORT IProduct {
  virtual void OnCreate() {}
  virtual void OnRelease() {}
  virtual ~IProduct() = default;
};

namespace common {

// The registry of products, one list per class name.  Used on the GUI thread
// only: it has no lock.
class TALLOMIR_EXPORT TProductLazyFactorys {
 public:
  struct Entry {
    std::wstring id;
    IProduct* product;
  };
  using List = std::list<Entry>;

  // The product of that id, created (with a null parent when T takes one)
  // when there is none.
  template <class T>
  IProduct* GetProduct(const std::wstring& class_name, const std::wstring& id) {
    List& list = products_[class_name];
    for (Entry& e : list) {
      if (e.id == id) return e.product;
    }
    IProduct* product = Create<T>(0);
    product->OnCreate();
    list.push_back(Entry{id, product});
    return product;
  }
  int GetProductCount(const std::wstring& class_name) { return static_cast<int>(products_[class_name].size()); }
  void RemoveProduct(const std::wstring& class_name, const std::wstring& id) {
    List& list = products_[class_name];
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->id != id) continue;
      IProduct* product = it->product;
      list.erase(it);
      product->OnRelease();
      delete product;
      return;
    }
  }
  // Releases and deletes every product, then empties the registry.
  void ClearAll() {
    std::map<std::wstring, List> all;
    all.swap(products_);
    for (auto& kv : all) {
      for (Entry& e : kv.second) {
        if (!e.product) continue;
        e.product->OnRelease();
        delete e.product;
      }
    }
  }
  std::map<std::wstring, List>& Products() { return products_; }

 private:
  template <class T>
  static auto Create(int) -> decltype(new T(nullptr), static_cast<IProduct*>(nullptr)) {
    return new T(nullptr);
  }
  template <class T>
  static IProduct* Create(long) {
    return new T();
  }

  std::map<std::wstring, List> products_;
};

// Class name -> entries (id, object).  Kept for completeness; unused.
using TLazyFactorys = std::map<std::wstring, std::list<std::pair<std::wstring, void*>>>;

class TALLOMIR_EXPORT CSingletonMgr {
 public:
  CSingletonMgr();
  CSingletonMgr(const CSingletonMgr&) = delete;
  CSingletonMgr& operator=(const CSingletonMgr&) = delete;
  ~CSingletonMgr();

  TLazyFactorys* GetLazyFactorys() { return &lazy_factorys_; }
  TProductLazyFactorys* GetProductLazyFactorys() { return &product_lazy_factorys_; }

 private:
  TLazyFactorys lazy_factorys_;
  TProductLazyFactorys product_lazy_factorys_;
};

}  // namespace common

extern template class pattern::CSingleton<common::CSingletonMgr>;
