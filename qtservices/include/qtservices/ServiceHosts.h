#pragma once

// Where the service lives: the one place that knows the API host, the test
// API host, the static-file host and the query host.  Each value is a base
// URL with its scheme, e.g. "https://api.example.org" or "http://127.0.0.1:8090".
//
// Sources, first match wins:
//   1. environment variables QUORVANE_API_HOST, QUORVANE_TEST_API_HOST,
//      QUORVANE_STATIC_HOST, QUORVANE_QUERY_HOST, QUORVANE_HOME_HOST;
//   2. the settings file $XDG_CONFIG_HOME/Hollorin/Quorvane/hosts.ini, section
//      [hosts], keys api, test_api, static, query, home;
//   3. the local service, http://127.0.0.1:8090 (kDefaultLocalServicePort).
//
// Plain http is kept only for loopback hosts and the test API host; any other
// http value is upgraded to https (TLS is verified by the transport).  A value
// without a scheme gets https (http for the test API host), and a test API host
// without a port gets ":8090".  Trailing "/" are dropped.
#include <string>

#include "qtservices/Export.h"

namespace lumisk {

constexpr int kDefaultLocalServicePort = 8090;

class LUMISK_EXPORT ServiceHosts {
 public:
  static std::wstring ApiHost();
  static std::wstring TestApiHost();
  // Whether the test API host was given (environment or settings file)
  // rather than being the default.
  static bool TestApiHostIsSet();
  static std::wstring StaticHost();
  static std::wstring QueryHost();
  // The service's home page (the start-up warm-up request, the title bar's
  // logo link): the home host followed by "/".
  static std::wstring HomePage();
  // The settings file (UTF-8 path).
  static std::string SettingsFile();
};

}  // namespace lumisk
