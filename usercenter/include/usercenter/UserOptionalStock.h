#pragma once
// The account's watch-list (stock symbols such as "sh600000").
#include <string>
#include <vector>

#include <boost/function.hpp>

#include "base/Observer.h"
#include "usercenter/UserTypes.h"

class IUserOptionalStock {
 public:
  typedef IUpdate1<std::vector<std::wstring>> Observer;

  // Hands the observer the current list at once when it is not empty.
  virtual void Attach(Observer* observer) = 0;
  virtual void Detach(Observer* observer) = 0;
  virtual void FetchStockSymbols(const boost::function<void(AccessError)>& done) = 0;
  virtual void UpdateStockSymbols(const std::vector<std::wstring>& symbols) = 0;
  virtual void AddStockSymbol(const std::wstring& symbol) = 0;
  virtual void RemoveStockSymbol(const std::wstring& symbol) = 0;
  virtual bool IsOptionalStock(const std::wstring& symbol) = 0;
  virtual ~IUserOptionalStock() = default;
};
