/*
 * Runs the HTTP transfer functions against a local service that can be told to delay, break or
 * falsify its replies. The fixture starts the service, opens a program log and makes a folder for
 * downloads. Tests then check three things: the result handed to the caller, the requests the
 * service counted, and the lines and files left behind. Faults must be set before the transfer
 * they are meant for, and log lines are often compared as counts before and after, since the log
 * keeps growing during a test. URL masking and the errno check are tested without the service.
 */
#include "network/Http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "testsupport/LocalService.h"
#include "testsupport/TestEnv.h"

namespace fs = std::filesystem;

namespace {

typedef std::map<std::string, std::string> Params;

// Widens byte by byte without decoding, so it suits ASCII paths and addresses only.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::string S(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }
std::vector<char> V(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

using testsupport::DecodeUtf16Le;

int Count(const std::wstring& text, const std::wstring& what) { return testsupport::CountOf(text, what); }

// A body that is not JSON, or has no "data" object, gives an empty object, so the comparisons in
// the tests fail instead of crashing.
QJsonObject EchoData(const std::vector<char>& body) {
  return QJsonDocument::fromJson(QByteArray(body.data(), static_cast<int>(body.size()))).object()["data"].toObject();
}

// A loopback port on which nothing listens.
int DeadPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is still zero, which lets the system choose a free one; getsockname below
  // reads it back.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // listen was never called, and after the close nothing holds the port, so a connection to it is
  // refused.
  close(fd);
  return ntohs(addr.sin_port);
}

// Looks at the folder itself and not below it; the tests use it to show that downloads clean up
// their temporary files.
std::vector<std::string> TempFiles(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".tmp") out.push_back(entry.path().string());
  }
  return out;
}

// gtest builds a new fixture for each test, so faults, stored files and request counts of one
// service_ object do not carry over to the next test.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Running());
    InitLog(L"Hollorin", L"Quorvane", L"http_test");
    dir_ = fs::path(testsupport::TestHome()) / "files";
    fs::create_directories(dir_);
  }
  void TearDown() override { CloseProgramLog(); }

  // Reads and decodes the whole log anew at each call, so a text kept from earlier can be compared
  // with a later one.
  std::wstring Log() { return DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath())); }
  std::wstring Url(const std::string& path) { return service_.WideUrl(path); }

  testsupport::LocalService service_;
  fs::path dir_;
};

TEST_F(HttpTest, GetReturnsTheBodyAndSendsOnlyWhatTheUrlCarries) {
  ASSERT_TRUE(service_.PutFile("/files/a.txt", "hello"));
  std::vector<char> out;
  ASSERT_TRUE(GetSync(Url("/files/a.txt"), out, Params(), 30));
  EXPECT_EQ("hello", S(out));

  out.clear();
  // The map passed here must not appear anywhere in the request: the query holds only x=1 from the
  // URL, and fields and body are empty.
  ASSERT_TRUE(GetSync(Url("/echo?x=1"), out, Params{{"a", "1"}}, 30));
  QJsonObject echo = EchoData(out);
  EXPECT_EQ("GET", echo["method"].toString());
  // One pair: compilers read QJsonArray({pair}) apart (a copy of the pair, or a list holding it).
  QJsonArray query;
  // The service echoes the query as a list of name and value pairs, here [["x","1"]].
  query.append(QJsonArray{"x", "1"});
  EXPECT_EQ(query, echo["query"].toArray());
  EXPECT_TRUE(echo["fields"].toArray().isEmpty());
  EXPECT_EQ(0, echo["body_size"].toInt());
}

TEST_F(HttpTest, GetFollowsRedirectsPostDoesNot) {
  ASSERT_TRUE(service_.PutFile("/files/r.txt", "target"));
  std::vector<char> out;
  ASSERT_TRUE(GetSync(Url("/redirect?to=/files/r.txt"), out, Params(), 30));
  EXPECT_EQ("target", S(out));

  out.clear();
  // The redirect reply itself counts as success and has an empty body. The zero count for /echo
  // shows that the target was never asked.
  EXPECT_TRUE(PostSync(Url("/redirect?to=/echo"), out, Params{{"a", "1"}}, 30));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(0, service_.RequestCount("/echo"));
}

TEST_F(HttpTest, PostSendsTheMapAsMultipartFieldsInKeyOrder) {
  std::vector<char> out;
  // The map sorts its keys, so b, a, c goes out as a, b, c. The value of c holds characters that
  // would need escaping in a URL, and it must arrive unchanged.
  Params params{{"b", "2"}, {"a", "1"}, {"c", "中文 & = +"}};
  ASSERT_TRUE(PostSync(Url("/echo"), out, params, 30));
  QJsonObject echo = EchoData(out);
  EXPECT_EQ("POST", echo["method"].toString());
  QJsonArray fields = echo["fields"].toArray();
  ASSERT_EQ(3, fields.size());
  EXPECT_EQ("a", fields[0].toObject()["name"].toString());
  EXPECT_EQ("1", fields[0].toObject()["value"].toString());
  EXPECT_EQ("b", fields[1].toObject()["name"].toString());
  EXPECT_EQ("c", fields[2].toObject()["name"].toString());
  EXPECT_EQ(QString::fromUtf8("中文 & = +"), fields[2].toObject()["value"].toString());

  out.clear();
  // Without any fields the request must still go out as a POST.
  ASSERT_TRUE(PostSync(Url("/echo"), out, Params(), 30));
  echo = EchoData(out);
  EXPECT_EQ("POST", echo["method"].toString());
  EXPECT_TRUE(echo["fields"].toArray().isEmpty());
}

TEST_F(HttpTest, UploadSendsFieldsThenTheFile) {
  const fs::path file = dir_ / "report.bin";
  // The length is given because the text holds a zero byte: 6 + 1 + 4 = 11. Without it the string
  // would end after "upload".
  std::ofstream(file, std::ios::binary) << std::string("upload\0data", 11);
  std::vector<char> out;
  ASSERT_TRUE(UploadFileSync(Url("/echo"), W(file.string()), out, Params{{"z", "9"}, {"type", "avatar"}}, 30));
  QJsonArray fields = EchoData(out)["fields"].toArray();
  ASSERT_EQ(3, fields.size());
  EXPECT_EQ("type", fields[0].toObject()["name"].toString());
  EXPECT_EQ("z", fields[1].toObject()["name"].toString());
  QJsonObject f = fields[2].toObject();
  // The file comes after the sorted fields, in a part named "filename", and carries the last
  // component of its path without the folder.
  EXPECT_EQ("filename", f["name"].toString());
  EXPECT_EQ("report.bin", f["filename"].toString());
  EXPECT_EQ(11, f["size"].toInt());

  // A missing file never reaches the server.
  const int before = service_.RequestCount("/echo");
  out.clear();
  EXPECT_FALSE(UploadFileSync(Url("/echo"), W((dir_ / "missing").string()), out, Params(), 30));
  EXPECT_EQ(before, service_.RequestCount("/echo"));
}

TEST_F(HttpTest, ErrorStatusesAndBrokenTransfersFailEveryKind) {
  struct Case {
    const char* path;
    const char* fault;  // empty: none
    const wchar_t* get_line;
  };
  const Case cases[] = {
      {"/files/none", "", L"OriGetBuff HttpStatus: "},
      {"/echo", R"("status":500)", L"OriGetBuff HttpStatus: "},
      {"/echo", R"("body":"drop")", L"OriGetBuff RuntimeError: "},
  };
  const fs::path file = dir_ / "up.txt";
  std::ofstream(file) << "x";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.fault);
    // Removes the fault of the case before, so the 500 status does not reach the dropped-body case
    // on the same path.
    service_.ClearFaults();
    if (*c.fault) {
      ASSERT_TRUE(service_.SetFault(c.path, c.fault));
    }
    // Two cases share the same log prefix, so the check is for one line more than before and not
    // for a total.
    const int lines_before = Count(Log(), c.get_line);
    std::vector<char> out;
    EXPECT_FALSE(GetSync(Url(c.path), out, Params(), 30));
    EXPECT_EQ(lines_before + 1, Count(Log(), c.get_line));
    // The other path stands for a missing file and is tried with GET and download only.
    if (std::string(c.path) == "/echo") {
      out.clear();
      EXPECT_FALSE(PostSync(Url(c.path), out, Params{{"a", "1"}}, 30));
      out.clear();
      EXPECT_FALSE(UploadFileSync(Url(c.path), W(file.string()), out, Params(), 30));
    }
    // The target did not exist before, so a failed download must not create it, not even with part
    // of the body.
    EXPECT_FALSE(DownloadFileSync(Url(c.path), W((dir_ / "d.bin").string()), Params(), 30));
    EXPECT_FALSE(fs::exists(dir_ / "d.bin"));
  }
  EXPECT_TRUE(TempFiles(dir_).empty());
}

// The local service's fault scripts, as other tests rely on them.
TEST_F(HttpTest, FaultScriptsShapeTheReplyForCountedRequests) {
  ASSERT_TRUE(service_.PutFile("/files/j.json", R"({"errno":0,"data":{"list":[1,2,3]}})"));
  // The four faults are used up one request each, in the order they were set; the fifth request
  // gets the stored file.
  ASSERT_TRUE(service_.SetFault("/files/j.json", R"("errno":7,"errmsg":"busy","count":1)"));
  ASSERT_TRUE(service_.SetFault("/files/j.json", R"("body":"truncated","count":1)"));
  ASSERT_TRUE(service_.SetFault("/files/j.json", R"("body":"malformed","count":1)"));
  ASSERT_TRUE(service_.SetFault("/files/j.json", R"("raw":"plain","count":1)"));
  // The stored text has 35 characters and the truncated reply keeps the first 17. The malformed
  // one keeps its start up to the comma after 2 and closes with a brace.
  const std::string expected[] = {R"({"errmsg":"busy","errno":7})", R"({"errno":0,"data")",
                                  R"({"errno":0,"data":{"list":[1,2,})", "plain",
                                  R"({"errno":0,"data":{"list":[1,2,3]}})"};
  for (const auto& e : expected) {
    std::vector<char> out;
    ASSERT_TRUE(GetSync(Url("/files/j.json"), out, Params(), 30));
    EXPECT_EQ(e, S(out));
  }
  // Requests answered by a fault are counted like the others, hence 4 + 1 = 5.
  EXPECT_EQ(5, service_.RequestCount("/files/j.json"));
  ASSERT_TRUE(service_.Reset());
  EXPECT_EQ(0, service_.RequestCount());
}

TEST_F(HttpTest, LocalServiceChecksTheSignOfSignedPaths) {
  // The first two cases carry the same sign with the parameters swapped, so their order must not
  // matter. A changed value or an absent sign gives 1003.
  const std::pair<const char*, int> cases[] = {
      {"/echo/signed?a=1&b=2&sign=4e13ecb1934db939e390065a9b63ecd8", 0},
      {"/echo/signed?b=2&a=1&sign=4e13ecb1934db939e390065a9b63ecd8", 0},
      {"/echo/signed?a=1&b=3&sign=4e13ecb1934db939e390065a9b63ecd8", 1003},
      {"/echo/signed?a=1&b=2", 1003},
  };
  for (const auto& c : cases) {
    std::vector<char> out;
    // A refused sign is still a successful transfer; the refusal is found in the errno of the
    // body.
    ASSERT_TRUE(GetSync(Url(c.first), out, Params(), 30));
    QJsonObject reply = QJsonDocument::fromJson(QByteArray(out.data(), static_cast<int>(out.size()))).object();
    // The default of -1 keeps a reply without errno from passing as 0.
    EXPECT_EQ(c.second, reply.value("errno").toInt(-1)) << c.first;
  }
}

TEST_F(HttpTest, ShortUrlsFailAtOnceWithoutLogLine) {
  const std::wstring before = Log();
  std::vector<char> out;
  // None of these is longer than eight characters, the last being a scheme with a host of one
  // letter.
  for (const std::wstring url : {L"", L"https://", L"http://a"}) {
    EXPECT_FALSE(GetSync(url, out, Params(), 30));
    EXPECT_FALSE(PostSync(url, out, Params(), 30));
    EXPECT_FALSE(DownloadFileSync(url, W((dir_ / "f").string()), Params(), 30));
  }
  // Comparing the whole text shows that none of the nine calls added a line of any kind.
  EXPECT_EQ(before, Log());
}

TEST_F(HttpTest, OnlyHttpAndHttpsAreSpoken) {
  // A URL handed on from a server reply must not reach local files or other protocols.
  const fs::path secret = dir_ / "secret.txt";
  std::ofstream(secret) << "local only";
  const std::wstring fileUrl = W("file://" + secret.string());
  const fs::path target = dir_ / "copy";
  std::vector<char> out;
  EXPECT_FALSE(GetSync(fileUrl, out, Params(), 30));
  EXPECT_TRUE(out.empty());
  // The target must not appear: otherwise a download could copy a local file to a place of its
  // choosing.
  EXPECT_FALSE(DownloadFileSync(fileUrl, W(target.string()), Params(), 30));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(PostSync(fileUrl, out, Params{{"a", "1"}}, 30));
  EXPECT_FALSE(GetSync(W("ftp://127.0.0.1:" + std::to_string(DeadPort()) + "/x"), out, Params(), 30));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(TempFiles(dir_).empty());
  // Unlike the short URLs, this one gets as far as a transfer attempt and leaves an error line.
  EXPECT_NE(std::wstring::npos, Log().find(L"OriGetBuff RuntimeError: url = file://"));
}

TEST_F(HttpTest, RetryAgainstDeadPortLogsEveryAttempt) {
  const std::wstring url = W("http://127.0.0.1:" + std::to_string(DeadPort()) + "/x");
  std::vector<char> out;
  // The number before the time limit is the total of attempts, not of repeats: 3 gives three log
  // lines.
  EXPECT_FALSE(GetSyncWithRetry(url, out, Params(), 3, 5));
  EXPECT_EQ(3, Count(Log(), L"OriGetBuff RuntimeError: url = " + url));
  // With 0 attempts nothing is tried and the result is false, so the count stays at 3 even for the
  // shorter search text.
  EXPECT_FALSE(GetSyncWithRetry(url, out, Params(), 0, 5));
  EXPECT_EQ(3, Count(Log(), L"OriGetBuff RuntimeError: "));
}

TEST_F(HttpTest, RetryHandsOverOnlyTheSuccessfulAttemptsBody) {
  // The first two requests get a 503 and the third is answered normally, which uses up the three
  // attempts exactly.
  ASSERT_TRUE(service_.SetFault("/echo", R"("status":503,"count":2)"));
  std::vector<char> out;
  ASSERT_TRUE(GetSyncWithRetry(Url("/echo?n=1"), out, Params(), 3, 30));
  EXPECT_EQ(3, service_.RequestCount("/echo"));
  EXPECT_EQ(0, EchoData(out)["body_size"].toInt());
  // Bytes kept from a failed attempt would stand beside the good reply, and the whole would no
  // longer parse as one object.
  EXPECT_TRUE(QJsonDocument::fromJson(QByteArray(out.data(), static_cast<int>(out.size()))).isObject());

  // A download retried after failures leaves no temporary file behind.
  ASSERT_TRUE(service_.SetFault("/files/gen/64", R"("body":"drop","count":1)"));
  // The first of the two attempts loses its connection, so the file must come from the second;
  // this path serves as many bytes as its last part names, here 64.
  EXPECT_TRUE(DownloadFileSyncWithRetry(Url("/files/gen/64"), W((dir_ / "g").string()), Params(), 2, 30));
  EXPECT_EQ(64u, fs::file_size(dir_ / "g"));
  EXPECT_TRUE(TempFiles(dir_).empty());
}

TEST_F(HttpTest, TimeLimitEndsASlowTransfer) {
  ASSERT_TRUE(service_.SetFault("/echo", R"("delay_ms":5000)"));
  std::vector<char> out;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(GetSync(Url("/echo"), out, Params(), 1));
  // The limit is 1 second and the reply is due after 5. A bound of 4 leaves room for a slow
  // machine but still fails if the reply was waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(1, Count(Log(), L"OriGetBuff RuntimeError: "));
}

TEST_F(HttpTest, LoggedUrlLeavesSecretsOut) {
  std::vector<char> out;
  EXPECT_FALSE(GetSync(Url("/files/none?token=TOK123&password=PW456&captcha=CAP789&a=1"), out, Params(), 30));
  // Here "code" is a secret because of the path, while "codeid" beside it must stay readable.
  EXPECT_FALSE(GetSync(Url("/pc/sms/none?code=SMS111&codeid=7"), out, Params(), 30));
  EXPECT_FALSE(GetSync(Url("/files/none?token=&password=&b=2"), out, Params(), 30));
  const std::wstring log = Log();
  EXPECT_NE(std::wstring::npos, log.find(L"/files/none?token=***&password=***&captcha=***&a=1")) << log;
  EXPECT_NE(std::wstring::npos, log.find(L"/pc/sms/none?code=***&codeid=7"));
  // A value that is really empty (no session yet) reads as empty.
  EXPECT_NE(std::wstring::npos, log.find(L"/files/none?token=&password=&b=2")) << log;
  // Searches the whole log, so a secret written by some other line would be found as well.
  for (const wchar_t* secret : {L"TOK123", L"PW456", L"CAP789", L"SMS111"}) {
    EXPECT_EQ(std::wstring::npos, log.find(secret)) << secret;
  }
}

TEST(MaskUrl, HidesSecretValuesOnlyAndKeepsEmptyOnesEmpty) {
  // Names must match in full, so "tokenx" keeps its value. "code" is hidden under /pc/sms but kept
  // under /pc/rt, where the same name appears with 600000. A name without "=" is left alone, and a
  // fragment after the value survives.
  const std::pair<const char*, const char*> cases[] = {
      {"http://h/p", "http://h/p"},
      {"http://h/p?a=1&token=x", "http://h/p?a=1&token=***"},
      {"http://h/p?token=x&tokenx=y", "http://h/p?token=***&tokenx=y"},
      {"http://h/pc/user/login?password=ab&phone=1", "http://h/pc/user/login?password=***&phone=1"},
      {"http://h/pc/user/login?email=a%40b&password=&token=", "http://h/pc/user/login?email=a%40b&password=&token="},
      {"http://h/pc/rt/x?code=600000", "http://h/pc/rt/x?code=600000"},
      {"http://h/pc/sms/verify?code=1234&codeid=9", "http://h/pc/sms/verify?code=***&codeid=9"},
      {"http://h/p?token=x#frag", "http://h/p?token=***#frag"},
      {"http://h/p?token", "http://h/p?token"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, network::MaskUrl(c.first)) << c.first;
}

// The whole rule is pinned in qtservices/tests/ReplyTest.cpp, against the
// Qt reader too; these are the byte-level cases of the raw check.
TEST(CheckResult, JudgesTheTopLevelErrno) {
  // The texts are std::string because one of them begins and ends with a zero byte: 1 + 7 + 2 + 1
  // = 11 characters. The two nesting cases reach 1001 and 1101 levels, counting the outer object.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {R"({"errno":0,"data":{}})", true},
      {R"({"errno" : 0 ,"data":[]})", true},
      {"{\n \"errno\": 0\n}", true},
      {R"({"errno":0.0})", true},
      {R"({"errno":1,"data":{"errno":0}})", false},
      {R"({"data":{"errno":0}})", false},
      {R"({"errno":"0"})", false},
      {R"({"errno":-1})", false},
      {R"({"errno":10})", false},
      {R"([{"errno":0}])", false},
      // Not JSON: false, whatever bytes it holds.
      {R"({"errno":0,"data":[1,2,})", false},
      {R"(<html>"errno":0</html>)", false},
      {std::string("\0\"errno\":0\0", 11), false},
      {R"({"errno": 0,)", false},
      {"garbage", false},
      // A top-level "errno" written twice is no errno; only a number equal to 0 is 0.
      {R"({"errno":1,"errno":0})", false},
      {R"({"errno":0,"errno":0})", false},
      {R"({"errno":0,"errno":1})", false},
      {R"({"errno":-0})", true},
      {R"({"errno":0e5})", true},
      // A nonzero number that underflows is no number to Qt's parser either.
      {R"({"errno":1e-400})", false},
      {R"({"errno":0e-400})", true},
      // Raw control characters and other escapes in texts, as Qt's parser.
      {"{\"errno\": 0, \"errmsg\": \"a\tb\nc\"}", true},
      {R"({"errno": 0, "errmsg": "\a"})", true},
      {R"({"errno":18446744073709551615})", false},
      {R"({"errno":null})", false},
      {R"({"errno":false})", false},
      {R"({"errno":{}})", false},
      {R"({"errno":[0]})", false},
      {R"( {"errno" : 0} )", true},
      {R"({"errno": 0} x)", false},
      {R"({"errno": 1e400})", false},
      {"{\"errno\": 0, \"t\": \"\\u00e4\\ud83d\\ude00 行情\"}", true},
      // Nesting: deep is still JSON, deeper than the parsers take is not.
      {R"({"errno": 0, "d":)" + std::string(1000, '[') + std::string(1000, ']') + "}", true},
      {R"({"errno": 0, "d":)" + std::string(1100, '[') + std::string(1100, ']') + "}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, CheckResult(V(c.first))) << c.first;
}

TEST_F(HttpTest, DownloadReplacesTheFileOnlyOnSuccess) {
  const fs::path target = dir_ / "pkg.bin";
  // The old content must survive the failed download, which shows that the target is not opened
  // for writing before the transfer has succeeded.
  std::ofstream(target) << "old";
  EXPECT_FALSE(DownloadFileSync(Url("/files/missing.bin"), W(target.string()), Params(), 30));
  EXPECT_EQ("old", testsupport::ReadFile(target.string()));
  EXPECT_TRUE(TempFiles(dir_).empty());

  ASSERT_TRUE(service_.PutFile("/files/pkg.bin", "new content"));
  EXPECT_TRUE(DownloadFileSync(Url("/files/pkg.bin"), W(target.string()), Params(), 30));
  EXPECT_EQ("new content", testsupport::ReadFile(target.string()));
  EXPECT_TRUE(TempFiles(dir_).empty());

  // A folder that does not exist: the temporary file cannot be created.
  EXPECT_FALSE(DownloadFileSync(Url("/files/pkg.bin"), W((dir_ / "no" / "x").string()), Params(), 30));
  // The missing file above failed by its status, so the one CreateFileError line belongs to the
  // missing folder.
  EXPECT_EQ(1, Count(Log(), L"OriDownloadFile CreateFileError: "));
}

TEST_F(HttpTest, ConcurrentDownloadsToOnePathUseTheirOwnTemporaryFiles) {
  const fs::path target = dir_ / "same.bin";
  // The delay keeps the four transfers under way together; without it one could finish before the
  // next begins.
  ASSERT_TRUE(service_.SetFault("/files/gen/300000", R"("delay_ms":200)"));
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] { ok += DownloadFileSync(Url("/files/gen/300000"), W(target.string()), Params(), 30); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(4, ok.load());
  // Whichever download finishes last, the target must hold one complete body and not a mix of
  // several.
  EXPECT_EQ(300000u, fs::file_size(target));
  EXPECT_TRUE(TempFiles(dir_).empty());
}

TEST_F(HttpTest, AsynchronousFormsCallBackOnce) {
  std::mutex mutex;
  std::vector<std::pair<bool, std::string>> results;
  auto record = [&](bool ok, const char* data, unsigned long long size) {
    std::lock_guard<std::mutex> lock(mutex);
    // The data pointer can be null, as the empty file below shows, and a string must not be built
    // from null.
    results.emplace_back(ok, data ? std::string(data, size) : std::string());
    if (!ok) {
      EXPECT_EQ(0u, size);
    }
  };
  ASSERT_TRUE(service_.PutFile("/files/a.txt", "async"));
  ASSERT_TRUE(service_.PutFile("/files/empty.txt", ""));
  GetAsyn(Url("/files/a.txt"), record, Params(), 30);
  // This request is waited for alone, so that results[0] is known to be its answer; the later ones
  // may finish in any order.
  ASSERT_TRUE(testsupport::WaitFor([&] { std::lock_guard<std::mutex> l(mutex); return results.size() == 1; }));
  EXPECT_EQ(std::make_pair(true, std::string("async")), results[0]);

  GetAsynWithRetry(Url("/files/a.txt"), record, Params(), 3, 30);
  GetAsyn(Url("/files/none"), record, Params(), 30);
  GetAsyn(Url("/files/empty.txt"), [&](bool ok, const char* data, unsigned long long size) {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(ok);
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, size);
    results.emplace_back(ok, "empty");
  }, Params(), 30);
  PostAsyn(Url("/echo"), record, Params{{"k", "v"}}, 30);
  const fs::path file = dir_ / "u.txt";
  std::ofstream(file) << "u";
  UploadFileAsyn(Url("/echo"), W(file.string()), record, Params(), 30);
  std::atomic<int> downloads{0};
  // A success adds 1 and a failure 100, so the final value of 1 rules out a failure.
  DownloadFileAsyn(Url("/files/a.txt"), W((dir_ / "a.txt").string()), [&](bool ok) { downloads += ok ? 1 : 100; },
                   Params(), 30);
  ASSERT_TRUE(testsupport::WaitFor([&] {
    std::lock_guard<std::mutex> l(mutex);
    // Six results are due: the first request, then the retry form, the missing file, the empty
    // file, the post and the upload.
    return results.size() == 6 && downloads.load() != 0;
  }));
  EXPECT_EQ(1, downloads.load());
  EXPECT_EQ("async", testsupport::ReadFile((dir_ / "a.txt").string()));
  std::lock_guard<std::mutex> lock(mutex);
  int failures = 0;
  for (const auto& r : results) failures += r.first ? 0 : 1;
  // The one failure is /files/none, since the other requests name things that exist.
  EXPECT_EQ(1, failures);
}

// The most memory this process has held so far (VmHWM), in bytes.
long long PeakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // "VmHWM:" has six characters, atoll skips the blanks after it, and the kernel gives the
    // number in kB.
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  }
  return 0;
}

// A reply without end is cut at the limit: every kind fails at once, keeps
// nothing, and memory stays bounded.
TEST_F(HttpTest, AnEndlessReplyIsCutAtTheLimitAndFails) {
  ASSERT_TRUE(service_.SetFault("/echo", R"("body":"endless")"));
  const fs::path file = dir_ / "u.txt";
  std::ofstream(file) << "u";
  // The peak never falls, so the difference taken at the end shows only growth beyond what earlier
  // tests had already used.
  const long long before = PeakResident();
  const struct {
    const char* name;
    std::function<bool(std::vector<char>&)> call;
    const wchar_t* line;
  } cases[] = {
      {"get", [&](std::vector<char>& out) { return GetSync(Url("/echo"), out, Params(), 120); }, L"OriGetBuff TooLarge"},
      {"post", [&](std::vector<char>& out) { return PostSync(Url("/echo"), out, Params{{"k", "v"}}, 120); },
       L"OriPostBuff TooLarge"},
      {"upload",
       [&](std::vector<char>& out) { return UploadFileSync(Url("/echo"), W(file.string()), out, Params(), 120); },
       L"OriUploadFile TooLarge"},
      {"get with a callback",
       [&](std::vector<char>& out) {
         std::atomic<int> answer{-1};
         GetAsyn(Url("/echo"), [&](bool ok, const char* data, unsigned long long size) {
           if (data) out.assign(data, data + size);
           // Set after the body is copied, because the waiting thread reads `out` as soon as it
           // sees an answer.
           answer = ok ? 1 : 0;
         }, Params(), 120);
         // The wait must come before the return, since the callback refers to `answer`, which
         // lives on this stack frame.
         EXPECT_TRUE(testsupport::WaitFor([&] { return answer.load() >= 0; }));
         return answer.load() == 1;
       },
       L"OriGetBuff TooLarge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The plain and the callback form of GET log under the same name, so the line is counted from
    // here.
    const int logged = Count(Log(), c.line);
    std::vector<char> out;
    EXPECT_FALSE(c.call(out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(logged + 1, Count(Log(), c.line));
  }
  // A download ends at its own limit, leaves nothing and is not tried again.
  const int requests = service_.RequestCount("/echo");
  // Three attempts are allowed, but too large a reply would be too large again, so one request
  // must be all. The last argument is the limit, 1 << 20 = 1048576, as the log line names it.
  EXPECT_FALSE(DownloadFileSyncWithRetry(Url("/echo"), W((dir_ / "e").string()), Params(), 3, 120, 1 << 20));
  EXPECT_EQ(requests + 1, service_.RequestCount("/echo"));
  EXPECT_FALSE(fs::exists(dir_ / "e"));
  EXPECT_TRUE(TempFiles(dir_).empty());
  EXPECT_EQ(1, Count(Log(), L"OriDownloadFile TooLarge: url = " + Url("/echo") + L", limit = 1048576"));
  // A few times the limit at most (the sanitizer keeps freed memory a
  // while); the reply uncut ran to gigabytes.
  EXPECT_LT(PeakResident() - before, static_cast<long long>(64 * network::kReplyLimitBytes));
}

// A body of exactly the limit is taken; one byte more fails, an announced
// size failing before any byte is kept.
TEST_F(HttpTest, ABodyOfTheLimitIsTakenOneByteMoreIsNot) {
  const unsigned long long limit = network::kReplyLimitBytes;
  std::vector<char> out;
  EXPECT_TRUE(GetSync(Url("/files/gen/" + std::to_string(limit)), out, Params(), 60));
  EXPECT_EQ(limit, out.size());
  out.clear();
  // The announced length is one byte over the limit, and `out` must stay empty rather than hold
  // the first part.
  EXPECT_FALSE(GetSync(Url("/files/gen/" + std::to_string(limit + 1)), out, Params(), 60));
  EXPECT_TRUE(out.empty());

  const fs::path target = dir_ / "d";
  EXPECT_TRUE(DownloadFileSync(Url("/files/gen/4096"), W(target.string()), Params(), 60, 4096));
  EXPECT_EQ(4096u, fs::file_size(target));
  EXPECT_FALSE(DownloadFileSync(Url("/files/gen/4097"), W(target.string()), Params(), 60, 4096));
  // Still 4096 bytes, not 4097: the file from the successful download was left in place.
  EXPECT_EQ(4096u, fs::file_size(target));
  EXPECT_TRUE(TempFiles(dir_).empty());
}

// An https URL goes to the port it names (here a bare listener that only
// notes the connection; the TLS handshake then fails).
TEST_F(HttpTest, HttpsUsesTheUrlsPort) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // Listening starts before the client does, so its connection is queued even if the thread has
  // not reached poll yet.
  ASSERT_EQ(0, listen(fd, 4));
  std::atomic<bool> accepted{false};
  std::thread listener([&] {
    pollfd p{fd, POLLIN, 0};
    // The wait ends after 5 seconds without a connection, so the join below returns in that case
    // too.
    if (poll(&p, 1, 5000) == 1) {
      int c = accept(fd, nullptr, nullptr);
      accepted = c >= 0;
      // Closing at once ends the TLS handshake, so the request fails without waiting for its own
      // limit.
      if (c >= 0) close(c);
    }
  });
  std::vector<char> out;
  EXPECT_FALSE(GetSync(W("https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x"), out, Params(), 5));
  // Joined before fd is closed, because the thread still polls and accepts on it.
  listener.join();
  close(fd);
  EXPECT_TRUE(accepted.load());
}

}  // namespace
