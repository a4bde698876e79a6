#pragma once
// The account's article collections.
#include <vector>

#include <boost/function.hpp>

#include "usercenter/UserTypes.h"

// One collected article; defined with the collection service.
struct CollectionItem;

class IUserCollection {
 public:
  // A page of user `uid`'s collections after the cursor `time` (0: the first
  // page); uid 0 = the user of the last sign-in.
  virtual void GetList(unsigned long uid, unsigned long long time,
                       const boost::function<void(AccessError, std::vector<CollectionItem>)>& done) = 0;
  virtual void Add(unsigned long articleId, const boost::function<void(AccessError)>& done) = 0;
  virtual void Remove(unsigned long articleId, const boost::function<void(AccessError)>& done) = 0;
  virtual ~IUserCollection() = default;
};
