#include "WebTrust.h"

#include <QUrlQuery>
#include <algorithm>
#include <string>
#include <vector>

#include "common/Singleton.h"
#include "qtservices/ServiceHosts.h"
#include "qtservices/UrlHelper.h"

namespace web {
namespace {

// The test API host has a default (a loopback port anyone may listen on):
// it counts only where test mode sends the API there or it was set.
std::vector<std::wstring> ApiHosts() {
  std::vector<std::wstring> hosts{lumisk::ServiceHosts::ApiHost(),
                                  pattern::CSingleton<UrlHelper>::GetInstance()->GetHost()};
  if (lumisk::ServiceHosts::TestApiHostIsSet()) hosts.push_back(lumisk::ServiceHosts::TestApiHost());
  return hosts;
}

// Those and the static-file and query hosts: every origin of the service.
std::vector<std::wstring> TrustedHosts() {
  std::vector<std::wstring> hosts = ApiHosts();
  hosts.push_back(lumisk::ServiceHosts::StaticHost());
  hosts.push_back(lumisk::ServiceHosts::QueryHost());
  return hosts;
}

bool OnOneOf(const QUrl& url, const std::vector<std::wstring>& hosts) {
  const QString scheme = url.scheme().toLower();
  if (scheme != "http" && scheme != "https") return false;
  for (const std::wstring& host : hosts) {
    if (IsSameOrigin(url, QUrl(QString::fromStdWString(host)))) return true;
  }
  return false;
}

}  // namespace

const char kTokenHeader[] = "X-Token";

bool IsTrustedOrigin(const QUrl& url) {
  if (url.scheme().compare("qrc", Qt::CaseInsensitive) == 0) return true;
  return OnOneOf(url, TrustedHosts());
}

bool IsApiOrigin(const QUrl& url) { return OnOneOf(url, ApiHosts()); }

QByteArray ScriptPolicy() {
  QByteArray policy = "script-src 'unsafe-inline' 'unsafe-eval' data: blob:";
  for (const std::wstring& host : TrustedHosts()) {
    const QUrl url(QString::fromStdWString(host));
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https") continue;
    // Only a plain host name or address: anything else would end the
    // source list or name other sources.
    const QByteArray name = url.host(QUrl::FullyEncoded).toLatin1();
    if (name.isEmpty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        })) {
      continue;
    }
    // A source without a port matches the scheme's own only.
    const int port = url.port(scheme == "https" ? 443 : 80);
    policy += " " + scheme.toLatin1() + "://" + name;
    if (port != (scheme == "https" ? 443 : 80)) policy += ":" + QByteArray::number(port);
  }
  return policy;
}

bool IsSameOrigin(const QUrl& a, const QUrl& b) {
  if (!a.isValid() || !b.isValid() || a.host().isEmpty()) return false;
  const QString scheme = a.scheme().toLower();
  if (scheme != b.scheme().toLower()) return false;
  const int fallback = scheme == "https" ? 443 : scheme == "http" ? 80 : -1;
  return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(fallback) == b.port(fallback);
}

QString DecoratedUrl(const QString& text) {
  if (text.isEmpty() || text.startsWith("qrc:///")) return text;
  if (!text.contains('#') && text.endsWith('/')) return text;
  QUrl url(text, QUrl::TolerantMode);
  if (!IsTrustedOrigin(url)) return text;
  QUrlQuery query(url);
  query.addQueryItem("sv", QString::fromLatin1(QUrl::toPercentEncoding(UrlHelper::kClientVersion)));
  url.setQuery(query);
  return url.toString(QUrl::FullyEncoded);
}

}  // namespace web
