#pragma once

#include <boost/function.hpp>

#include "base/Export.h"

namespace base {

// An event routed by the dispatcher.  Each message class returns one constant
// type id from GetType and is default-constructible.
class FENDREL_EXPORT Message {
 public:
  Message() = default;
  virtual int GetType() = 0;
  virtual bool OnUnhandled() { return false; }
  virtual ~Message() = default;
};

class FENDREL_EXPORT Callback {
 public:
  virtual ~Callback() = default;
  virtual void Invoke(Message* message) = 0;
};

// The dispatcher only hands a CallbackT<T> messages whose type id is T's.
template <typename T>
class CallbackT : public Callback {
 public:
  explicit CallbackT(const boost::function<void(T*)>& handler) : handler_(handler) {}
  void Invoke(Message* message) override { handler_(static_cast<T*>(message)); }

 private:
  boost::function<void(T*)> handler_;
};

}  // namespace base
