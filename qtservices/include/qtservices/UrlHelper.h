#pragma once

// Signed URLs of the service's HTTP API.  Every request carries the common
// parameters (os, ov, sv, cuid, app, channel and, once signed in, token) and
// `sign` = md5hex(sha1hex("k1=v1&k2=v2...")) over all parameters in ascending
// key order with raw values.  Reached as pattern::CSingleton<UrlHelper>::GetInstance().
#include <map>
#include <mutex>
#include <string>

#include "base/Version.h"
#include "qtservices/Export.h"

class LUMISK_EXPORT UrlHelper {
 public:
  typedef std::map<std::string, std::string> Params;

  UrlHelper();
  // The signer lives to the end of the process; only lumisk's tests drop one.
  LUMISK_NO_EXPORT ~UrlHelper();

  // Base URL + path + "?" + query of the merged parameters + "&sign=...";
  // empty when the path does not begin with "/".  Common parameters win over
  // the caller's parameters of the same name.
  std::wstring GetSigniture(const std::wstring& path, const Params& params);
  // As GetSigniture, but the query carries only the common parameters: the
  // caller sends `params` as the POST form, and `sign` covers both.
  std::wstring PostSigniture(const std::wstring& path, const Params& params);
  // Signs an absolute URL; here the caller's values win.  `with_params`
  // puts the merged parameters into the query, otherwise only the common ones.
  // Without `with_token` the user's token is left out (a URL for another host).
  std::wstring Signiture(const std::wstring& url, const Params& params, bool with_params, bool with_token = true);
  // The signature of exactly `params`.
  static std::wstring Signiture(const Params& params);
  // A non-empty token becomes the common parameter `token`; empty removes it.
  void SetToken(const std::string& token);
  // The API host, or the test API host while the test switch TestUrl is on.
  std::wstring GetHost();

  // The client version sent as `sv`.
  static constexpr const char* kClientVersion = QUORVANE_VERSION;

 private:
  Params GetCommonParams();

  std::mutex mutex_;
  Params common_;
};
