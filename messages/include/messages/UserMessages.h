#pragma once

#include <cstdint>
#include <string>

#include "base/Message.h"

// The signed-in user's profile changed; receivers read it from the user centre.
class UserDetailChangedMsg : public base::Message {
 public:
  enum { kType = 1001 };
  int GetType() override { return kType; }
};

// Announces a changed avatar of the signed-in user: the previous picture
// (first) and the new one (second).  GetAvatar's characters live as long as
// the message.
class UserAvatarChangedMsg : public base::Message {
 public:
  enum { kType = 1002 };
  UserAvatarChangedMsg() = default;
  UserAvatarChangedMsg(const std::wstring& first, const std::wstring& second) : first_(first), second_(second) {}
  int GetType() override { return kType; }
  virtual const wchar_t* GetAvatar(bool first) const { return first ? first_.c_str() : second_.c_str(); }

 private:
  std::wstring first_;
  std::wstring second_;
};

// A user's avatar picture is on disk now (a downloaded file or a default
// picture's resource path).
class UserAvatarDownloadedMsg : public base::Message {
 public:
  enum { kType = 1003 };
  UserAvatarDownloadedMsg() = default;
  UserAvatarDownloadedMsg(uint32_t uid, const std::wstring& path) : uid_(uid), path_(path) {}
  int GetType() override { return kType; }
  bool OnUnhandled() override { return true; }
  virtual uint32_t GetUserId() const { return uid_; }
  virtual const wchar_t* GetPath() const { return path_.c_str(); }

 private:
  uint32_t uid_ = 0;
  std::wstring path_;
};

// The signed-in user's certification status changed (3: in review).
class AuthorizeStatusUpdateMsg : public base::Message {
 public:
  enum { kType = 1004 };
  AuthorizeStatusUpdateMsg() = default;
  explicit AuthorizeStatusUpdateMsg(int32_t status) : status_(status) {}
  int GetType() override { return kType; }
  bool OnUnhandled() override { return true; }
  virtual int32_t GetStatus() const { return status_; }

 private:
  int32_t status_ = 0;
};

// The account's watch-list changed: operation 0 a symbol was added, 1 one
// was removed.
class OptionalStockMessage : public base::Message {
 public:
  enum { kType = 1005 };
  enum Operation { kAdded = 0, kRemoved = 1 };
  OptionalStockMessage() = default;
  OptionalStockMessage(int operation, const std::wstring& symbol) : operation_(operation), symbol_(symbol) {}
  int GetType() override { return kType; }
  bool OnUnhandled() override { return true; }
  virtual int GetOperation() const { return operation_; }
  virtual const wchar_t* GetSymbol() const { return symbol_.c_str(); }

 private:
  int operation_ = 0;
  std::wstring symbol_;
};
