#include "qtservices/ServiceHosts.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <sys/stat.h>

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

// In the INI file a key such as "hosts/api" is the entry api in the section [hosts].
const HostSetting kApi{"QUORVANE_API_HOST", "hosts/api", false};
const HostSetting kTestApi{"QUORVANE_TEST_API_HOST", "hosts/test_api", true};
const HostSetting kStatic{"QUORVANE_STATIC_HOST", "hosts/static", false};
const HostSetting kQuery{"QUORVANE_QUERY_HOST", "hosts/query", false};
const HostSetting kHome{"QUORVANE_HOME_HOST", "hosts/home", false};

// Only a literal loopback address or "localhost": a name such as
// "127.example.org" is an ordinary remote host.
bool IsLoopback(const QString& host) {
  // QHostAddress parses literal addresses and resolves no names, so "localhost" needs a test of
  // its own.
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
  // The colons inside a bracketed IPv6 address are no port separators: "[::1]:9000" gives the host
  // "::1" and a port.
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

// The settings file's values, parsed again only when the file is replaced or
// changed (path, inode, size or modification time differ).  Never destroyed:
// signing runs on task threads until the process ends.
class FileValues {
 public:
  QString Value(const char* key) {
    const std::string path = ServiceHosts::SettingsFile();
    struct stat st {};
    // The stamp is taken before the file is read, so a change in between leaves an older stamp and
    // makes the next call parse again.
    const bool exists = ::stat(path.c_str(), &st) == 0;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_ || path != path_ || exists != exists_ ||
        (exists && (st.st_ino != ino_ || st.st_size != size_ || st.st_mtim.tv_sec != mtime_.tv_sec ||
                    st.st_mtim.tv_nsec != mtime_.tv_nsec))) {
      // Cleared even when the file is gone, so that values from a deleted file do not live on.
      values_.clear();
      if (exists) {
        QSettings file(QString::fromStdString(path), QSettings::IniFormat);
        // All the keys are loaded together because one stamp covers the whole file; a key it lacks
        // is stored as an empty string.
        for (const HostSetting* s : {&kApi, &kTestApi, &kStatic, &kQuery, &kHome}) {
          values_[s->key] = file.value(s->key).toString();
        }
      }
      loaded_ = true;
      path_ = path;
      exists_ = exists;
      ino_ = exists ? st.st_ino : 0;
      size_ = exists ? st.st_size : 0;
      mtime_ = exists ? st.st_mtim : timespec{};
    }
    auto it = values_.find(key);
    return it == values_.end() ? QString() : it->second;
  }

 private:
  std::mutex mutex_;
  bool loaded_ = false;
  std::string path_;
  bool exists_ = false;
  ino_t ino_ = 0;
  off_t size_ = 0;
  timespec mtime_{};
  std::map<std::string, QString> values_;
};

FileValues& SettingsFileValues() {
  static FileValues* const values = new FileValues;
  return *values;
}

// The environment's or the settings file's value; empty when neither gives one.
QString Given(const HostSetting& setting) {
  if (const char* env = std::getenv(setting.env)) {
    const QString url = Normalise(QString::fromUtf8(env), setting.test);
    if (!url.isEmpty()) return url;
  }
  return Normalise(SettingsFileValues().Value(setting.key), setting.test);
}

std::wstring Lookup(const HostSetting& setting) {
  const QString url = Given(setting);
  if (!url.isEmpty()) return url.toStdWString();
  return QString("http://127.0.0.1:%1").arg(kDefaultLocalServicePort).toStdWString();
}

}  // namespace

std::wstring ServiceHosts::ApiHost() { return Lookup(kApi); }
std::wstring ServiceHosts::TestApiHost() { return Lookup(kTestApi); }
// Asks Given and not Lookup, whose local default would make the host look set at all times.
bool ServiceHosts::TestApiHostIsSet() { return !Given(kTestApi).isEmpty(); }
std::wstring ServiceHosts::StaticHost() { return Lookup(kStatic); }
std::wstring ServiceHosts::QueryHost() { return Lookup(kQuery); }
// Normalise strips trailing slashes and the default has none, so exactly one is added.
std::wstring ServiceHosts::HomePage() { return Lookup(kHome) + L"/"; }

std::string ServiceHosts::SettingsFile() { return platform::xdg::ProductConfigDir() + "/hosts.ini"; }

}  // namespace lumisk
