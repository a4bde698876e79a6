#pragma once

#include <string>

#include "base/Message.h"

// Announces a changed avatar; carries the two avatar paths (large, small).
class UserAvatarChangedMsg : public base::Message {
 public:
  enum { kType = 1002 };
  UserAvatarChangedMsg() = default;
  UserAvatarChangedMsg(const std::wstring& first, const std::wstring& second) : first_(first), second_(second) {}
  int GetType() override { return kType; }
  std::wstring GetAvatar(bool first) const { return first ? first_ : second_; }

 private:
  std::wstring first_;
  std::wstring second_;
};
