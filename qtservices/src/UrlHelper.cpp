/*
 * Builds service URLs that end in a sign computed over their parameters. The constructor fills a
 * set of common parameters, and SetToken adds or removes the token in it later. The URL methods
 * take a copy of that set under the mutex, merge the caller's parameters with it, sign the raw
 * values and put percent-encoded ones in the query. They differ in whose value wins for a shared
 * name and in which parameters the URL shows.
 */
#include "qtservices/UrlHelper.h"

#include <vector>

#include <QByteArray>

#include "common/Hash.h"
#include "common/Identity.h"
#include "common/Strings.h"
#include "qtservices/ServiceHosts.h"

namespace {

typedef UrlHelper::Params Params;

// Joins the pairs in the map's key order, so b=2 and a=1 give "a=1&b=2" however they were added.
// The MD5 is taken of the SHA-1 result, not of the joined text. Values go in unencoded, unlike in
// Query.
std::string Sign(const Params& params) {
  std::string joined;
  for (const auto& kv : params) {
    if (!joined.empty()) joined += '&';
    joined += kv.first;
    joined += '=';
    joined += kv.second;
  }
  const std::string sha1 = common::GetSha1(joined.data(), static_cast<unsigned long>(joined.size()));
  return common::GetMd5(sha1.data(), static_cast<unsigned long>(sha1.size()));
}

// Everything but the unreserved characters (letters, digits, "-._~") as
// %XX with upper-case digits, byte by byte.  (QUrl's form of this takes
// text: it would turn NUL and bytes that are not UTF-8 into other bytes.)
std::string Encode(const std::string& value) {
  return QByteArray::fromRawData(value.data(), static_cast<int>(value.size())).toPercentEncoding().toStdString();
}

// Only values are encoded; names are written as given, so they must already be fit for a URL.
std::string Query(const Params& params) {
  std::string query;
  for (const auto& kv : params) {
    if (!query.empty()) query += '&';
    query += kv.first;
    query += '=';
    query += Encode(kv.second);
  }
  return query;
}

std::wstring Wide(const std::string& utf8) { return common::s2ws(utf8, common::kCodePageUtf8); }

// `prefix` + query + "&sign=" + sign, without "&" for an empty query.
std::wstring Join(const std::wstring& prefix, const std::string& query, const std::string& sign) {
  return prefix + Wide(query + (query.empty() ? "" : "&") + "sign=" + sign);
}

}  // namespace

UrlHelper::UrlHelper() {
  common_["os"] = "windows";
  // The value the service expects for a system that is not one of its
  // known Windows versions.
  common_["ov"] = "OTHER";
  common_["sv"] = kClientVersion;
  std::vector<wchar_t> guid(780, L'\0');
  if (common::GetUserGuid(guid.data(), static_cast<unsigned long>(guid.size()))) {
    common_["cuid"] = common::ws2s(guid.data(), common::kCodePageUtf8);
  } else {
    // The name stays with an empty value, so "cuid=" still appears in both query and sign.
    common_["cuid"] = "";
  }
  common_["app"] = "Quorvane";
  common_["channel"] = common::ws2s(common::GetChannel(), common::kCodePageUtf8);
}

UrlHelper::~UrlHelper() = default;

// Returns a copy, so a URL's query and sign come from the same values even if SetToken runs
// meanwhile.
Params UrlHelper::GetCommonParams() {
  std::lock_guard<std::mutex> lock(mutex_);
  return common_;
}

std::wstring UrlHelper::GetHost() {
  if (common::GetTestValueBool(L"TestUrl", false)) return lumisk::ServiceHosts::TestApiHost();
  return lumisk::ServiceHosts::ApiHost();
}

std::wstring UrlHelper::GetSigniture(const std::wstring& path, const Params& params) {
  // The path is appended straight to the host, so one without a leading slash yields an empty URL.
  if (path.empty() || path[0] != L'/') return std::wstring();
  Params merged = GetCommonParams();
  merged.insert(params.begin(), params.end());  // common values win
  return Join(GetHost() + path + L"?", Query(merged), Sign(merged));
}

// The caller's parameters count in the sign but are not shown in the URL: with a=1 passed in, the
// query holds the common parameters alone. A common value wins over the caller's here too.
std::wstring UrlHelper::PostSigniture(const std::wstring& path, const Params& params) {
  if (path.empty() || path[0] != L'/') return std::wstring();
  const Params common = GetCommonParams();
  Params merged = common;
  merged.insert(params.begin(), params.end());
  return Join(GetHost() + path + L"?", Query(common), Sign(merged));
}

std::wstring UrlHelper::Signiture(const std::wstring& url, const Params& params, bool with_params, bool with_token) {
  Params common = GetCommonParams();
  // Drops the stored token only; a token among the caller's own parameters stays.
  if (!with_token) common.erase("token");
  Params merged = params;
  merged.insert(common.begin(), common.end());  // the caller's values win
  // Makes the URL ready for more parameters: "/p" becomes "/p?", "/p?x=1" becomes "/p?x=1&", and
  // "/p?" is kept. Parameters already in the URL are not part of the sign.
  std::wstring prefix = url;
  if (url.find(L'?') == std::wstring::npos) {
    prefix += L'?';
  } else if (!url.empty() && url.back() != L'?' && url.back() != L'&') {
    prefix += L'&';
  }
  return Join(prefix, Query(with_params ? merged : common), Sign(merged));
}

// Signs exactly what is given, with no common parameters added.
std::wstring UrlHelper::Signiture(const Params& params) { return Wide(Sign(params)); }

void UrlHelper::SetToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty token removes the name altogether, so no "token=" enters the query or the sign.
  if (token.empty()) {
    common_.erase("token");
  } else {
    common_["token"] = token;
  }
}
