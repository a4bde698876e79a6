#include "qtservices/ServiceHosts.h"

#include <cstdlib>

#include <QHostAddress>
#include <QSettings>
#include <QString>

#include "platform/Xdg.h"

namespace lumisk {

namespace {

struct HostSetting {
  const char* env;
  const char* key;
  bool test;  // the test API host: plain http allowed, port 8090 by default
};

const HostSetting kApi{"QUORVANE_API_HOST", "hosts/api", false};
const HostSetting kTestApi{"QUORVANE_TEST_API_HOST", "hosts/test_api", true};
const HostSetting kStatic{"QUORVANE_STATIC_HOST", "hosts/static", false};
const HostSetting kQuery{"QUORVANE_QUERY_HOST", "hosts/query", false};

// Only a literal loopback address or "localhost": a name such as
// "127.example.org" is an ordinary remote host.
bool IsLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// The normalised base URL, or empty when the value is unusable.
QString Normalise(QString value, bool test) {
  value = value.trimmed();
  while (value.endsWith('/')) value.chop(1);
  if (value.isEmpty()) return QString();
  QString scheme = test ? "http" : "https";
  const int sep = value.indexOf("://");
  if (sep >= 0) {
    scheme = value.left(sep).toLower();
    value = value.mid(sep + 3);
  }
  if (scheme != "http" && scheme != "https") return QString();
  const QString authority = value.section('/', 0, 0);
  if (authority.isEmpty()) return QString();
  QString host = authority;
  bool has_port = false;
  if (host.startsWith('[')) {
    const int close = host.indexOf(']');
    if (close < 0) return QString();
    has_port = host.mid(close + 1).startsWith(':');
    host = host.mid(1, close - 1);
  } else if (host.contains(':')) {
    has_port = true;
    host = host.section(':', 0, 0);
  }
  if (scheme == "http" && !test && !IsLoopback(host)) scheme = "https";
  QString url = scheme + "://" + value;
  if (test && !has_port && !value.contains('/')) url += ":8090";
  return url;
}

std::wstring Lookup(const HostSetting& setting) {
  if (const char* env = std::getenv(setting.env)) {
    const QString url = Normalise(QString::fromUtf8(env), setting.test);
    if (!url.isEmpty()) return url.toStdWString();
  }
  QSettings file(QString::fromStdString(ServiceHosts::SettingsFile()), QSettings::IniFormat);
  const QString url = Normalise(file.value(setting.key).toString(), setting.test);
  if (!url.isEmpty()) return url.toStdWString();
  return QString("http://127.0.0.1:%1").arg(kDefaultLocalServicePort).toStdWString();
}

}  // namespace

std::wstring ServiceHosts::ApiHost() { return Lookup(kApi); }
std::wstring ServiceHosts::TestApiHost() { return Lookup(kTestApi); }
std::wstring ServiceHosts::StaticHost() { return Lookup(kStatic); }
std::wstring ServiceHosts::QueryHost() { return Lookup(kQuery); }

std::string ServiceHosts::SettingsFile() { return platform::xdg::ProductConfigDir() + "/hosts.ini"; }

}  // namespace lumisk
