#pragma once
// The account's article collections.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/function.hpp>

#include "usercenter/UserTypes.h"

// One collected entry, as the server lists it.  `time` is the paging cursor:
// the next page follows the `time` of the last entry shown.
struct CollectionItem {
  uint32_t id = 0;
  uint32_t articleid = 0;
  int32_t type = 0;
  int32_t column_id = 0;
  std::wstring type_name;
  std::wstring title;
  std::wstring brief;
  uint64_t ctime = 0;
  uint64_t time = 0;
  std::wstring img;
  bool is_del = false;
  std::wstring schema;
  std::wstring showurl;
};

class IUserCollection {
 public:
  // A page of user `uid`'s collections after the cursor `time` (0: the first
  // page); uid 0 = the user of the last sign-in.  The first ten entries of
  // the server's page, of every type, in its order.
  virtual void GetList(unsigned long uid, unsigned long long time,
                       const boost::function<void(AccessError, std::vector<CollectionItem>)>& done) = 0;
  virtual void Add(unsigned long articleId, const boost::function<void(AccessError)>& done) = 0;
  virtual void Remove(unsigned long articleId, const boost::function<void(AccessError)>& done) = 0;
  virtual ~IUserCollection() = default;
};
