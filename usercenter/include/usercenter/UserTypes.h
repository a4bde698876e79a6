#pragma once
// Records of the user centre: the result of every request, the profile and
// the certification records, and the forms of registration and reset.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The result handed to every completion of the user centre: 0 success, -1
// the request did not get through or failed locally, otherwise the server's
// errno; `message` is for the user and empty on success.
struct AccessError {
  int32_t code = 0;
  std::wstring message;
};

// A user's profile.  `avatarPath` is the local picture to show: a
// downloaded file or one of the default pictures (a Qt resource path).
struct UserDetail {
  std::wstring phone;
  std::wstring uname;
  int32_t sex = 0;  // 1 man, 2 woman, anything else unspecified
  std::wstring avatar;
  std::wstring city;
  std::wstring intro;
  std::wstring attention_industry;
  std::wstring investment;
  std::wstring invest_style;
  std::wstring avatarPath;
  int32_t authorization = 0;
  int32_t authorize_status = 0;
  int32_t vondrel_authorize_status = 0;
  int32_t comment_status = 0;
  std::wstring expertise;
  std::wstring identity;
};

// One author certification application.  `status`: 0 none, 1 certified,
// 3 in review, anything else refused.
struct UserAuthenticationInfo {
  std::wstring realname;
  std::wstring company;
  std::wstring company_type;
  std::wstring identity;
  std::wstring fields;
  std::wstring card;
  uint32_t status = 0;
  std::wstring deny_reason;
  std::wstring localCardPath;
};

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

// The choices of the certification form; the pairs are (id, title).
struct AuthenticationConfig {
  typedef std::vector<std::pair<std::wstring, std::wstring>> Choices;
  Choices plate;
  Choices fields;
  Choices company_type;
  Choices invest_style;
  Choices investment;
  std::vector<AuthIdentityItem> identity;
};

// The registration form; the password as typed (only its digest is sent).
struct UserRegisterInfo {
  std::wstring phone;
  std::wstring uname;
  std::wstring password;
  std::wstring captcha;
};

// The password-reset form; the new password as typed.
struct PasswordResetInfo {
  std::wstring phone;
  std::wstring password;
  std::wstring captcha;
};
