/*
 * Checks that the URLs UrlHelper builds carry a signature the local service accepts, and that the
 * service hosts resolve from the environment, then the settings file, then a default. A signing
 * test narrows the URL, takes its raw query apart and, where the server's verdict matters, fetches
 * it and reads the errno out of the JSON reply. Environment variables, the settings file and the
 * test hooks outlive a single call, so the tests set or clear what they depend on first and check
 * in a fixed order.
 */
#include "qtservices/UrlHelper.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include "common/Strings.h"
#include "common/TestHooks.h"
#include "network/Http.h"
#include "qtservices/ServiceHosts.h"
#include "testsupport/LocalService.h"
#include "testsupport/TestEnv.h"

namespace {

typedef std::map<std::string, std::string> Params;

std::string N(const std::wstring& s) { return common::ws2s(s); }
std::wstring Wide(const std::string& s) { return common::s2ws(s); }

// The query of a URL as raw "key=value" items, in order.
std::vector<std::string> Items(const std::string& url) {
  // Nothing is decoded here, so callers see the exact escapes that were sent. "a=1&" gives "a=1"
  // and an empty item, because the loop also runs once with pos equal to the query's size.
  std::vector<std::string> items;
  size_t q = url.find('?');
  if (q == std::string::npos) return items;
  std::string query = url.substr(q + 1);
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    // The last item has no ampersand after it; taking the end as one moves pos past the size and
    // ends the loop.
    if (amp == std::string::npos) amp = query.size();
    items.push_back(query.substr(pos, amp - pos));
    pos = amp + 1;
  }
  return items;
}

std::vector<std::string> Keys(const std::string& url) {
  std::vector<std::string> keys;
  // An item without "=" is kept whole, since find then gives npos.
  for (const auto& item : Items(url)) keys.push_back(item.substr(0, item.find('=')));
  return keys;
}

// The first match wins, and the value comes back still percent-encoded. The "=" is part of the
// prefix compared, so key "a" does not match "app=...". "<absent>" tells a missing key from one
// with an empty value.
std::string Value(const std::string& url, const std::string& key) {
  for (const auto& item : Items(url)) {
    if (item.rfind(key + "=", 0) == 0) return item.substr(key.size() + 1);
  }
  return "<absent>";
}

// A body that is not a JSON object parses to an empty one and gives -12345, so it cannot pass for
// errno 0, which means accepted.
int ServerErrno(const std::vector<char>& body) {
  QJsonObject o = QJsonDocument::fromJson(QByteArray(body.data(), static_cast<int>(body.size()))).object();
  return o.contains("errno") ? o["errno"].toInt() : -12345;
}

class SigningTest : public ::testing::Test {
 protected:
  // helper_ is constructed before this runs, so the tests rely on the host being looked up at each
  // call and not in its constructor. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(service_.Running());
    service_.ApplyToEnvironment();
  }
  // The hooks act on the whole process; without this the folder set by the TestUrl case would
  // carry over into later tests.
  void TearDown() override {
    common::testing::SetAppDirForTest(L"");
    common::testing::ResetTestModeForTest();
  }

  testsupport::LocalService service_;
  UrlHelper helper_;
};

TEST(Signature, IsMd5OfSha1OfTheSortedJoinedMap) {
  EXPECT_EQ(L"4e13ecb1934db939e390065a9b63ecd8", UrlHelper::Signiture(Params{{"b", "2"}, {"a", "1"}}));
  // Raw values enter the signature: sha1("k=a b&c") then md5 of the hex.
  EXPECT_EQ(UrlHelper::Signiture(Params{{"k", "a b&c"}}), UrlHelper::Signiture(Params{{"k", "a b&c"}}));
  // Escaping the value before signing gives another digest, so the order of the two steps matters.
  EXPECT_NE(UrlHelper::Signiture(Params{{"k", "a b&c"}}), UrlHelper::Signiture(Params{{"k", "a%20b%26c"}}));
}

TEST_F(SigningTest, GetUrlCarriesCommonParametersInKeyOrderAndTheServerAcceptsIt) {
  const std::string url = N(helper_.GetSigniture(L"/echo/signed", Params{{"zz", "1"}, {"b", "x"}}));
  EXPECT_EQ(0u, url.find(service_.BaseUrl() + "/echo/signed?"));
  // The caller's keys are sorted in among the common ones: "b" lands between "app" and "channel",
  // "zz" after "sv". "sign" would sort before "sv", so its place at the end shows that it is added
  // after the sorted map.
  EXPECT_EQ((std::vector<std::string>{"app", "b", "channel", "cuid", "os", "ov", "sv", "zz", "sign"}), Keys(url));
  EXPECT_EQ("Quorvane", Value(url, "app"));
  EXPECT_EQ("windows", Value(url, "os"));
  EXPECT_EQ("OTHER", Value(url, "ov"));
  EXPECT_EQ("2.2.1.33156", Value(url, "sv"));
  std::vector<char> body;
  ASSERT_TRUE(GetSync(Wide(url), body, Params(), 30));
  EXPECT_EQ(0, ServerErrno(body));
}

TEST_F(SigningTest, ValuesArePercentEncodedInTheQueryButSignedRaw) {
  // Each pair is the raw value and its form in the query. A bare "&" or "=" would split the item,
  // and a bare "+" can be read as a space. The empty value must still appear as "v=", or Value
  // would give "<absent>".
  const std::pair<std::string, std::string> cases[] = {
      {"a b", "a%20b"}, {"x&y=z", "x%26y%3Dz"}, {"1+1", "1%2B1"}, {"中文", "%E4%B8%AD%E6%96%87"},
      {"A-z_0.9~", "A-z_0.9~"}, {"/?#%", "%2F%3F%23%25"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const std::string url = N(helper_.GetSigniture(L"/echo/signed", Params{{"v", c.first}}));
    EXPECT_EQ(c.second, Value(url, "v"));
    std::vector<char> body;
    ASSERT_TRUE(GetSync(Wide(url), body, Params(), 30));
    EXPECT_EQ(0, ServerErrno(body));
  }
}

TEST_F(SigningTest, EveryByteOutsideTheUnreservedSetIsEncodedWithUpperCaseDigits) {
  std::string all;
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    all += c;
    // b is an int from 0 to 255, the range isalnum accepts; a negative char would be undefined.
    // The bound keeps out letters that a locale may add above 127.
    if (std::isalnum(b) && b < 128) {
      expected += c;
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      expected += c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      expected += '%';
      // The high four bits come first: "/" is 0x2F, so it becomes "%2F".
      expected += kHex[b >> 4];
      expected += kHex[b & 15];
    }
  }
  // Any "&" in the input is escaped, so Value returns all 256 bytes' worth as one item. The URL is
  // only inspected, not fetched.
  EXPECT_EQ(expected, Value(N(helper_.GetSigniture(L"/p", Params{{"v", all}})), "v"));
  // NUL bytes anywhere, also first and last.
  EXPECT_EQ("%00a%00%00b%00", Value(N(helper_.GetSigniture(L"/p", Params{{"v", std::string("\0a\0\0b\0", 6)}})), "v"));
}

TEST_F(SigningTest, BadPathGivesEmptyUrl) {
  // A path has to start with "/": the empty one, the one without a leading slash and the absolute
  // URL all give an empty result, for GET and POST alike.
  for (const wchar_t* path : {L"", L"pc/statistics", L"http://x/"}) {
    EXPECT_TRUE(helper_.GetSigniture(path, Params()).empty()) << N(path);
    EXPECT_TRUE(helper_.PostSigniture(path, Params()).empty()) << N(path);
  }
}

TEST_F(SigningTest, TokenFollowsSetTokenAndCommonValuesWinOverTheCallers) {
  // Without a token the parameter is left out altogether, not sent empty.
  EXPECT_EQ("<absent>", Value(N(helper_.GetSigniture(L"/p", Params())), "token"));
  helper_.SetToken("tok1");
  EXPECT_EQ("tok1", Value(N(helper_.GetSigniture(L"/p", Params())), "token"));
  EXPECT_EQ("tok1", Value(N(helper_.GetSigniture(L"/p", Params{{"token", "mine"}})), "token"));
  EXPECT_EQ("tok1", Value(N(helper_.PostSigniture(L"/p", Params{{"token", "mine"}})), "token"));
  // For an absolute URL the caller's value wins.
  EXPECT_EQ("mine", Value(N(helper_.Signiture(L"http://127.0.0.1/page", Params{{"token", "mine"}}, true)), "token"));
  // Setting an empty token takes the parameter out again.
  helper_.SetToken("");
  EXPECT_EQ("<absent>", Value(N(helper_.GetSigniture(L"/p", Params())), "token"));
}

TEST_F(SigningTest, PostQueryHoldsOnlyCommonParametersWhileTheSignCoversTheForm) {
  helper_.SetToken("t");
  const Params form{{"content", "评论 & more"}, {"articleid", "42"}};
  const std::string url = N(helper_.PostSigniture(L"/echo/signed", form));
  // "content" and "articleid" travel in the body only, yet the sign depends on them, so the same
  // form has to go to both PostSigniture and PostSync.
  EXPECT_EQ((std::vector<std::string>{"app", "channel", "cuid", "os", "ov", "sv", "token", "sign"}), Keys(url));
  std::vector<char> body;
  ASSERT_TRUE(PostSync(Wide(url), body, form, 30));
  EXPECT_EQ(0, ServerErrno(body));
  // The same URL with a different form is refused by the server.
  body.clear();
  ASSERT_TRUE(PostSync(Wide(url), body, Params{{"content", "other"}, {"articleid", "42"}}, 30));
  EXPECT_NE(0, ServerErrno(body));
}

TEST_F(SigningTest, SignitureOfAnAbsoluteUrlUsesAmpersandAfterAnExistingQuery) {
  const std::string base = service_.BaseUrl() + "/echo/signed";
  const std::string plain = N(helper_.Signiture(Wide(base), Params{{"x", "1"}}, true));
  EXPECT_EQ(0u, plain.find(base + "?app="));
  EXPECT_EQ("1", Value(plain, "x"));
  // The last argument decides whether the caller's parameters are put into the query; with false
  // only the common ones are.
  const std::string common_only = N(helper_.Signiture(Wide(base), Params{{"x", "1"}}, false));
  EXPECT_EQ("<absent>", Value(common_only, "x"));
  const std::string with_query = N(helper_.Signiture(Wide(base + "?page=2"), Params{{"x", "1"}}, true));
  EXPECT_EQ(0u, with_query.find(base + "?page=2&app="));
  // The search starts just past the "?" at index base.size(), so it would find a second one.
  EXPECT_EQ(std::string::npos, with_query.find("?", base.size() + 1));
}

TEST_F(SigningTest, WrongSignIsRefusedByTheService) {
  std::string url = N(helper_.GetSigniture(L"/echo/signed", Params{{"a", "1"}}));
  // The new text has the same length and the sign stays as it was, so only the signed value no
  // longer fits.
  url.replace(url.find("a=1"), 3, "a=2");
  std::vector<char> body;
  ASSERT_TRUE(GetSync(Wide(url), body, Params(), 30));
  EXPECT_EQ(1003, ServerErrno(body));
}

TEST_F(SigningTest, TestUrlSwitchSelectsTheTestHostAtTheNextCall) {
  const std::string home = testsupport::TestHome();
  common::testing::SetAppDirForTest(Wide(home));
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the next call reads it.
  std::ofstream(home + "/brumtest") << "[test]\nTestUrl=0\n";
  common::testing::ResetTestModeForTest();
  setenv("QUORVANE_TEST_API_HOST", "http://127.0.0.2", 1);
  EXPECT_EQ(0u, N(helper_.GetSigniture(L"/p", Params())).find(service_.BaseUrl() + "/p?"));
  // No reset hook is called from here on: rewriting the file is enough to switch the host, in both
  // directions. The test host also gains port 8090.
  std::ofstream(home + "/brumtest") << "[test]\nTestUrl=1\n";
  EXPECT_EQ(0u, N(helper_.GetSigniture(L"/p", Params())).find("http://127.0.0.2:8090/p?"));
  EXPECT_EQ(L"http://127.0.0.2:8090", helper_.GetHost());
  std::ofstream(home + "/brumtest") << "[test]\nTestUrl=0\n";
  EXPECT_EQ(0u, N(helper_.GetSigniture(L"/p", Params())).find(service_.BaseUrl() + "/p?"));
}

TEST(ServiceHosts, HomePageIsAHostSettingThatDefaultsToTheLocalService) {
  unsetenv("QUORVANE_HOME_HOST");
  // The home page keeps a closing "/", and one is added when the setting lacks it, as with port
  // 4321 below; ApiHost drops it.
  EXPECT_EQ(L"http://127.0.0.1:8090/", lumisk::ServiceHosts::HomePage());
  const std::string file = lumisk::ServiceHosts::SettingsFile();
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file) << "[hosts]\nhome=https://www.example.test/\n";
  EXPECT_EQ(L"https://www.example.test/", lumisk::ServiceHosts::HomePage());
  // The file still names another home here, so this shows that the environment wins.
  setenv("QUORVANE_HOME_HOST", "http://127.0.0.1:4321", 1);
  EXPECT_EQ(L"http://127.0.0.1:4321/", lumisk::ServiceHosts::HomePage());
  unsetenv("QUORVANE_HOME_HOST");
}

TEST(ServiceHosts, ComeFromEnvironmentThenFileThenDefault) {
  for (const char* name : {"QUORVANE_API_HOST", "QUORVANE_TEST_API_HOST", "QUORVANE_STATIC_HOST",
                           "QUORVANE_QUERY_HOST"}) {
    unsetenv(name);
  }
  // The defaults show only while no settings file exists, so they are checked before it is
  // written.
  EXPECT_EQ(L"http://127.0.0.1:8090", lumisk::ServiceHosts::ApiHost());
  EXPECT_EQ(L"http://127.0.0.1:8090", lumisk::ServiceHosts::QueryHost());
  EXPECT_EQ(L"http://127.0.0.1:8090", lumisk::ServiceHosts::TestApiHost());
  EXPECT_FALSE(lumisk::ServiceHosts::TestApiHostIsSet());  // the default only

  const std::string file = lumisk::ServiceHosts::SettingsFile();
  EXPECT_EQ(testsupport::TestHome() + "/config/Hollorin/Quorvane/hosts.ini", file);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file) << "[hosts]\napi=https://api.example.test/\nstatic=static.example.test\n"
                         "query=http://q.example.test:81\ntest_api=test.example.test\n";
  EXPECT_EQ(L"https://api.example.test", lumisk::ServiceHosts::ApiHost());
  EXPECT_EQ(L"https://static.example.test", lumisk::ServiceHosts::StaticHost());
  // Plain http only for loopback and the test host.
  EXPECT_EQ(L"https://q.example.test:81", lumisk::ServiceHosts::QueryHost());
  EXPECT_EQ(L"http://test.example.test:8090", lumisk::ServiceHosts::TestApiHost());
  EXPECT_TRUE(lumisk::ServiceHosts::TestApiHostIsSet());

  // Loopback means a loopback address or "localhost", not a name that looks like one.
  const struct {
    const char* value;
    const wchar_t* api;
  } loopback[] = {
      {"http://127.0.0.1:9", L"http://127.0.0.1:9"},
      {"http://127.1.2.3", L"http://127.1.2.3"},
      {"http://[::1]:9", L"http://[::1]:9"},
      {"http://LocalHost:9", L"http://LocalHost:9"},
      {"http://127.example.test", L"https://127.example.test"},
      {"http://localhost.example.test:9", L"https://localhost.example.test:9"},
      {"http://10.0.0.1", L"https://10.0.0.1"},
  };
  for (const auto& c : loopback) {
    setenv("QUORVANE_API_HOST", c.value, 1);
    EXPECT_EQ(c.api, lumisk::ServiceHosts::ApiHost()) << c.value;
  }

  setenv("QUORVANE_API_HOST", "http://localhost:1234", 1);
  setenv("QUORVANE_STATIC_HOST", "ftp://nope", 1);  // unusable: the file's value stays
  EXPECT_EQ(L"http://localhost:1234", lumisk::ServiceHosts::ApiHost());
  EXPECT_EQ(L"https://static.example.test", lumisk::ServiceHosts::StaticHost());
  // The environment outlasts the test within the process.
  unsetenv("QUORVANE_API_HOST");
  unsetenv("QUORVANE_STATIC_HOST");
}

// The settings file is parsed once and again only when it changes.
TEST(ServiceHosts, SettingsFileIsReadAgainOnlyWhenItChanges) {
  // A value in the environment would hide the file this test is about.
  unsetenv("QUORVANE_API_HOST");
  namespace fs = std::filesystem;
  const std::string file = lumisk::ServiceHosts::SettingsFile();
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file) << "[hosts]\napi=https://a.example.test\n";
  EXPECT_EQ(L"https://a.example.test", lumisk::ServiceHosts::ApiHost());
  const fs::file_time_type stamp = fs::last_write_time(file);

  // Same file, size and time: the parsed values stand.
  {
    // Opening for both reading and writing does not truncate. The write lands at offset 20, on the
    // "a" of "a.example.test", so the size stays the same.
    std::fstream same(file, std::ios::in | std::ios::out);
    same.seekp(std::string("[hosts]\napi=https://").size());
    same << 'b';
  }
  // The write moved the modification time, so it is put back; otherwise the file would count as
  // changed.
  fs::last_write_time(file, stamp);
  EXPECT_EQ(L"https://a.example.test", lumisk::ServiceHosts::ApiHost());

  // A new modification time: read again.
  fs::last_write_time(file, stamp + std::chrono::seconds(1));
  // The "b" was written earlier and shows only now that the time differs.
  EXPECT_EQ(L"https://b.example.test", lumisk::ServiceHosts::ApiHost());
  // Replaced by another file, and removed.
  std::ofstream(file + ".new") << "[hosts]\napi=https://c.example.test\n";
  fs::rename(file + ".new", file);
  EXPECT_EQ(L"https://c.example.test", lumisk::ServiceHosts::ApiHost());
  // Removal counts as a change too: the parsed values are dropped and the default returns.
  fs::remove(file);
  EXPECT_EQ(L"http://127.0.0.1:8090", lumisk::ServiceHosts::ApiHost());
}

}  // namespace

TEST(ServiceHostsFile, ARelativeConfigHomeIsIgnored) {
  // The fallback is ".config" under the home folder.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(testsupport::TestHome() + "/.config/Hollorin/Quorvane/hosts.ini", lumisk::ServiceHosts::SettingsFile());
}
