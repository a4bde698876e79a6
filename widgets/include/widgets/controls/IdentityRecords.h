#pragma once
// The identity records of the certification form, as the user centre hands
// them over.  Stand-in until the user centre library is linked here: the
// same fields in the same order; replace this header by
// "usercenter/UserTypes.h" then.
#include <string>
#include <vector>

struct AuthIdentityInfo {
  std::wstring id;
  std::wstring pid;
  std::wstring identity;
};

struct AuthIdentityItem {
  std::wstring id;
  std::wstring pid;
  std::wstring identity;
  std::vector<AuthIdentityInfo> son;
};
