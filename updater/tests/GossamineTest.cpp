// The update checker as a process against the local service: its exit codes
// and lines, the checks on the package, the hand-off to a running client and
// the start of the update program the package carries.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "Checker.h"
#include "ZipMaker.h"
#include "base/Version.h"
#include "qtservices/SingleInstance.h"
#include "testsupport/LocalService.h"
#include "testsupport/Program.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"

using namespace std::chrono_literals;

namespace {

std::wstring LogText() {
  const std::string path = std::string(std::getenv("XDG_DATA_HOME")) + "/Hollorin/Quorvane/log/Gossamine.log";
  return testsupport::DecodeUtf16Le(testsupport::ReadFile(path));
}
bool Logged(const std::wstring& what) { return LogText().find(what) != std::wstring::npos; }

QString UpdateFolder() { return QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME")) + "/Hollorin/Quorvane/update"; }
QStringList UpdateFiles() { return QDir(UpdateFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

int DeadPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// A stand-in for the running client: its single instance, keeping each text.
struct TestClient {
  TestClient() : instance(QStringLiteral("Quorvane")) {
    QObject::connect(&instance, &lumisk::SingleInstance::messageAvailable,
                     [this](const QString& text) { texts << text; });
  }
  lumisk::SingleInstance instance;
  QStringList texts;
};

class GossamineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Running());
    service_.ApplyToEnvironment();
    record_ = QString::fromStdString(testsupport::TestHome()) + "/zeptaris-run.txt";
  }

  // Runs the checker to its end, the event loop turning meanwhile (a test
  // client answers from it); its exit code.
  int Run(const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(testsupport::HelperProgram("Gossamine"), arguments);
    EXPECT_TRUE(process.waitForStarted(testsupport::WaitLimitMs()));
    EXPECT_TRUE(testsupport::QtWaitFor([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(QProcess::NormalExit, process.exitStatus());
    return process.exitCode();
  }

  std::string Publish(const std::string& name, const std::string& bytes, const std::string& query = "") {
    std::string body;
    EXPECT_EQ(200, service_.Http("POST", "/__control/version?name=" + name + query, bytes, &body)) << body;
    return body;
  }
  void PublishUrl(const std::string& url) {
    std::string body;
    EXPECT_EQ(200, service_.Http("POST", "/__control/version?url=" + url, "", &body)) << body;
  }

  // A zip whose update program records its folder and arguments.
  std::string Package(std::vector<testzip::ZipEntry> extra = {}) {
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '" + record_.toStdString() + "'\n";
    extra.insert(extra.begin(), testzip::ZipEntry{"Zeptaris", script, 0100755});
    extra.push_back(testzip::ZipEntry{"lib/readme.txt", "new version", 0100644});
    const std::string path = testsupport::TestHome() + "/made.zip";
    EXPECT_TRUE(testzip::MakeZip(path, extra));
    return testsupport::ReadFile(path);
  }
  QStringList Recorded() {
    QFile file(record_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  testsupport::LocalService service_;
  QString record_;
};

TEST(GossamineParts, ThePackageIsNamedAfterAPlainLastPathPartOnly) {
  const struct {
    const wchar_t* url;
    const wchar_t* name;
  } cases[] = {
      {L"http://127.0.0.1:1/update/Quorvane-2.3.zip", L"Quorvane-2.3.zip"},
      {L"http://127.0.0.1:1/update/p_1.zip?x=/evil#frag", L"p_1.zip"},
      {L"http://127.0.0.1:1/update/", gossamine::kFallbackName},
      {L"http://127.0.0.1:1/update/..", gossamine::kFallbackName},
      {L"http://127.0.0.1:1/update/%2E%2E", gossamine::kFallbackName},
      {L"http://127.0.0.1:1/a/b%2F..%2F..%2Fx.zip", L"x.zip"},
      {L"http://127.0.0.1:1/update/a%20b.zip", gossamine::kFallbackName},
      {L"http://127.0.0.1:1/update/新版.zip", gossamine::kFallbackName},
      {L"http://127.0.0.1:1", gossamine::kFallbackName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::wstring(c.name), gossamine::PackageFileName(c.url)) << c.url;
  }
}

TEST(GossamineParts, APackagesVersionComesFromItsNameAndComparesNumberByNumber) {
  const struct {
    const wchar_t* url;
    const wchar_t* version;
  } names[] = {
      {L"http://127.0.0.1:1/update/quorvane-2.2.1.33157-linux.zip", L"2.2.1.33157"},
      {L"http://127.0.0.1:1/update/Quorvane-2.3.zip", L"2.3"},
      {L"http://127.0.0.1:1/v9.9/p_1.zip", L""},
      {L"http://127.0.0.1:1/update/update.zip", L""},
  };
  for (const auto& c : names) EXPECT_EQ(std::wstring(c.version), gossamine::PackageVersion(c.url)) << c.url;

  const struct {
    const wchar_t* a;
    const wchar_t* b;
    int order;
  } pairs[] = {
      {L"2.2.1.33156", L"2.2.1.33156", 0},  {L"2.2.1.9", L"2.2.1.33156", -1},  {L"2.3", L"2.2.1.33156", 1},
      {L"2.2.1", L"2.2.1.0", 0},            {L"2.2.1.033157", L"2.2.1.33156", 1},
      {L"10.0", L"9.99999999999999999999", 1},
  };
  for (const auto& c : pairs) {
    EXPECT_EQ(c.order, gossamine::CompareVersions(c.a, c.b)) << c.a << " " << c.b;
    EXPECT_EQ(-c.order, gossamine::CompareVersions(c.b, c.a)) << c.b << " " << c.a;
  }
}

TEST(GossamineParts, OnlyTheStaticHostsSchemeHostAndPortAreAccepted) {
  const std::wstring host = L"http://127.0.0.1:8123";
  const struct {
    const wchar_t* url;
    bool accepted;
  } cases[] = {
      {L"http://127.0.0.1:8123/update/p.zip", true},
      {L"HTTP://127.0.0.1:8123/update/p.zip", true},
      {L"https://127.0.0.1:8123/update/p.zip", false},
      {L"http://127.0.0.1:8124/update/p.zip", false},
      {L"http://127.0.0.1/update/p.zip", false},
      {L"http://localhost:8123/update/p.zip", false},
      {L"http://127.0.0.1:8123@evil.example:8123/p.zip", false},
      {L"file:///etc/passwd", false},
      {L"/update/p.zip", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.accepted, gossamine::OnStaticHost(c.url, host)) << c.url;
  }
  EXPECT_TRUE(gossamine::OnStaticHost(L"https://static.example/p.zip", L"https://static.example:443"));
}

TEST(GossamineParts, TheDigestIsTheFirstWordOfItsFile) {
  const std::string hex(64, 'a');
  const struct {
    std::string text;
    std::string digest;
  } cases[] = {
      {hex, hex},
      {std::string(64, 'B') + "  p.zip\n", std::string(64, 'b')},
      {"\n " + hex + "\n", hex},
      {hex.substr(1), ""},
      {hex + "0", ""},
      {std::string(63, 'a') + "g", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.digest, gossamine::ReadDigest(std::vector<char>(c.text.begin(), c.text.end()))) << c.text;
  }
  EXPECT_EQ(L"http://h:1/u/p.zip.sha256?x=1", gossamine::DigestUrl(L"http://h:1/u/p.zip?x=1"));
}

TEST_F(GossamineTest, WithoutASwitchItEndsBeforeAnyRequest) {
  EXPECT_EQ(254, Run({"-other=1", "plain"}));
  EXPECT_TRUE(Logged(L"g_CmdLineInfo.IsValid() == false: ")) << QString::fromStdWString(LogText()).toStdString();
  EXPECT_TRUE(Logged(L"-other=1 plain"));
  EXPECT_EQ(0, service_.RequestCount());
}

TEST_F(GossamineTest, ASecondCheckerEndsAtOnce) {
  lumisk::SingleInstance first(QStringLiteral("Gossamine"));
  ASSERT_FALSE(first.isRunning());
  EXPECT_EQ(0, Run({"-autoupdate"}));
  EXPECT_TRUE(Logged(L"Gossamine.exe already have a instance!!!"));
  EXPECT_EQ(0, service_.RequestCount());
}

TEST_F(GossamineTest, AFailedQueryEndsWith253) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(DeadPort());
  env.insert("QUORVANE_API_HOST", dead);
  env.insert("QUORVANE_TEST_API_HOST", dead);
  EXPECT_EQ(253, Run({"-autoupdate"}, env));
  EXPECT_TRUE(Logged(L"http::GetSync fail: url = " + dead.toStdWString() + L"/v1/version/get_pc_version?"));
}

TEST_F(GossamineTest, RepliesWithoutAPackageEndWith252) {
  const struct {
    const char* fault;  // members of the fault step; empty: the service's own reply
    const wchar_t* line;
  } cases[] = {
      {"", L"Analysis fail:  no data"},
      {R"("raw":"{\"errno\":0,\"data\":{}}")", L"Analysis fail:  no data"},
      {R"("raw":"{\"errno\":0,\"data\":{\"url\":\"\"}}")", L"http::GetSync return "},
      {R"("errno":5)", L"Analysis fail : errno = 5"},
      {R"("raw":"<html>busy</html>")", L"Analysis fail:  json"},
      {R"("body":"empty")", L"Analysis fail : vecBuf.empty()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(service_.Reset());
    if (*c.fault) {
      ASSERT_TRUE(service_.SetFault("/v1/version/get_pc_version", c.fault));
    }
    QFile::remove(QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME")) + "/Hollorin/Quorvane/log/Gossamine.log");
    EXPECT_EQ(252, Run({"-autoupdate"}));
    EXPECT_TRUE(Logged(c.line));
    EXPECT_TRUE(Logged(L"The current version is the latest version"));
    EXPECT_EQ(1, service_.RequestCount());
  }
}

// Only a package newer than this build is fetched and handed on: the one
// just installed, or an older one, ends the run as "no package" does.
TEST_F(GossamineTest, APackageNotNewerThanThisBuildIsNotFetched) {
  const QStringList running = QStringLiteral(QUORVANE_VERSION).split('.');
  QStringList next = running;
  next.last() = QString::number(next.last().toInt() + 1);
  const struct {
    std::string version;
    int code;
  } cases[] = {
      {running.join('.').toStdString(), 252},
      {running.mid(0, running.size() - 1).join('.').toStdString() + ".9", 252},
      {next.join('.').toStdString(), 0},
  };
  TestClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(service_.Reset());
    client.texts.clear();
    QFile::remove(QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME")) + "/Hollorin/Quorvane/log/Gossamine.log");
    const std::string name = "quorvane-" + c.version + "-linux.zip";
    Publish(name, Package());
    EXPECT_EQ(c.code, Run({"-autoupdate"}));
    if (c.code != 0) {
      EXPECT_TRUE(Logged(L"The current version is the latest version"));
      EXPECT_EQ(0, service_.RequestCount("/update/" + name));
      EXPECT_TRUE(client.texts.isEmpty());
    } else {
      EXPECT_TRUE(testsupport::QtWaitFor([&] { return !client.texts.isEmpty(); }));
      EXPECT_EQ(QStringList{"-newversion=\"" + UpdateFolder() + "/" + QString::fromStdString(name) + "\""}, client.texts);
    }
  }
}

TEST_F(GossamineTest, AnUncheckedOrBrokenDownloadEndsWith251AndLeavesNoFile) {
  const std::string bytes = Package();
  const std::string foreign = "http://localhost:" + std::to_string(service_.Port()) + "/update/p.zip";
  const struct {
    const char* name;
    std::function<void()> publish;
    const wchar_t* line;
    int packageRequests;
  } cases[] = {
      {"missing", [&] { PublishUrl(service_.BaseUrl() + "/update/p.zip"); }, L"package digest missing", 0},
      {"foreign host", [&] { Publish("p.zip", bytes); PublishUrl(foreign); }, L"package url refused", 0},
      {"no digest", [&] { Publish("p.zip", bytes, "&digest=none"); }, L"package digest missing", 0},
      {"wrong digest", [&] { Publish("p.zip", bytes, "&digest=wrong"); }, L"package digest mismatch", 1},
      {"dropped",
       [&] {
         Publish("p.zip", bytes);
         service_.SetFault("/update/p.zip", R"("body":"drop")");
       },
       L"OriDownloadFile ", 1},
      {"stalled", [&] { Publish("p.zip", bytes, "&stall_after=100"); }, L"OriDownloadFile TooSlow", 1},
      {"larger than a package may be",
       [&] { Publish("p.zip", bytes, "&announce=" + std::to_string(gossamine::kMaxPackageBytes + 1)); },
       L"OriDownloadFile TooLarge", 1},
  };
  TestClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service_.Reset());
    c.publish();
    QDir().mkpath(UpdateFolder());
    QFile older(UpdateFolder() + "/p.zip");
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older");
    older.close();
    EXPECT_EQ(251, Run({"-mandatoryupdate"}));
    EXPECT_TRUE(Logged(c.line));
    EXPECT_TRUE(Logged(L"http::DownloadFileSync fail : url = "));
    EXPECT_EQ(QStringList(), UpdateFiles());
    EXPECT_EQ(c.packageRequests, service_.RequestCount("/update/p.zip"));
    EXPECT_TRUE(client.texts.isEmpty());
    EXPECT_TRUE(Recorded().isEmpty());
  }
}

TEST(GossamineParts, APackageMustLeaveTheReserveFree) {
  const long long reserve = static_cast<long long>(gossamine::kFreeSpaceReserve);
  const long long most = static_cast<long long>(gossamine::kMaxPackageBytes);
  const struct {
    long long announced;
    long long free_bytes;
    bool room;
  } cases[] = {
      {1000, 1000 + reserve, true},   {1000, 999 + reserve, false}, {0, reserve, true},
      {-1, most + reserve, true},     {-1, most + reserve - 1, false},
      {1000, -1, true},  // unknown: let through
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.room, gossamine::RoomForPackage(c.announced, c.free_bytes)) << c.announced << " " << c.free_bytes;
  }
  const network::DownloadCheck check = gossamine::PackageCheck(std::string(64, 'a'), "/tmp");
  EXPECT_EQ(gossamine::kMaxPackageBytes, check.max_bytes);
  EXPECT_GT(check.timeout, 0u);
  EXPECT_GT(check.low_speed_bytes, 0u);
}

// The free-space check comes before the package is written: without room
// nothing reaches the update folder.
TEST_F(GossamineTest, APackageWithoutRoomOnTheDiskIsNotWritten) {
  const std::string bytes = Package();
  Publish("p.zip", bytes);
  const std::string digest =
      QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
  QDir().mkpath(UpdateFolder());
  const std::wstring url = QString::fromStdString(service_.BaseUrl() + "/update/p.zip").toStdWString();
  const std::wstring target = (UpdateFolder() + "/p.zip").toStdWString();
  QString asked;
  const auto full = [&](const QString& folder) {
    asked = folder;
    return static_cast<long long>(bytes.size() + gossamine::kFreeSpaceReserve - 1);
  };
  EXPECT_EQ(network::DownloadOutcome::NoRoom,
            network::DownloadFileChecked(url, target, gossamine::PackageCheck(digest, UpdateFolder(), full)).outcome);
  EXPECT_EQ(UpdateFolder(), asked);
  EXPECT_EQ(QStringList(), UpdateFiles());
  const auto roomy = [&](const QString&) { return static_cast<long long>(bytes.size() + gossamine::kFreeSpaceReserve); };
  EXPECT_TRUE(network::DownloadFileChecked(url, target, gossamine::PackageCheck(digest, UpdateFolder(), roomy)).ok());
  EXPECT_EQ(QStringList{"p.zip"}, UpdateFiles());
  // The disk's own count is what the checker asks by default.
  EXPECT_GT(gossamine::FreeBytes(UpdateFolder()), 0);
}

TEST_F(GossamineTest, AVerifiedPackageStaysWhenNoClientRuns) {
  const std::string bytes = Package();
  Publish("Quorvane-2.3.zip", bytes);
  for (const QString& mode : {QStringLiteral("-autoupdate"), QStringLiteral("-mandatoryupdate")}) {
    EXPECT_EQ(0, Run({mode}));
    EXPECT_EQ(QStringList{"Quorvane-2.3.zip"}, UpdateFiles());
    EXPECT_EQ(bytes, testsupport::ReadFile((UpdateFolder() + "/Quorvane-2.3.zip").toStdString()));
    EXPECT_FALSE(QDir(UpdateFolder() + "/updatetemp").exists());
    EXPECT_TRUE(Recorded().isEmpty());
  }
}

TEST_F(GossamineTest, TheRunningClientIsToldWhereThePackageLies) {
  Publish("Quorvane-2.3.zip", Package());
  TestClient client;
  ASSERT_FALSE(client.instance.isRunning());
  const QString expected = "-newversion=\"" + UpdateFolder() + "/Quorvane-2.3.zip\"";
  for (const QStringList& switches : {QStringList{"-autoupdate"}, QStringList{"-mandatoryupdate", "-autoupdate"}}) {
    client.texts.clear();
    EXPECT_EQ(0, Run(switches));
    EXPECT_TRUE(testsupport::QtWaitFor([&] { return !client.texts.isEmpty(); }));
    EXPECT_EQ(QStringList{expected}, client.texts);
    EXPECT_TRUE(Recorded().isEmpty());
  }
}

TEST_F(GossamineTest, MandatoryModeStartsTheUpdateProgramThePackageCarries) {
  Publish("Quorvane-2.3.zip", Package());
  TestClient client;
  // Left from an earlier run: the folder is emptied first.
  QDir().mkpath(UpdateFolder() + "/updatetemp");
  QFile stale(UpdateFolder() + "/updatetemp/stale.txt");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  EXPECT_EQ(0, Run({"-mandatoryupdate"}));
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return Recorded().size() == 3; }));
  const QString bin = QString::fromStdString(testsupport::BinDir());
  EXPECT_EQ((QStringList{UpdateFolder() + "/updatetemp", "-mandatoryupdate", "-installdir=" + QDir(bin).absolutePath()}),
            Recorded());
  EXPECT_FALSE(QFile::exists(UpdateFolder() + "/updatetemp/stale.txt"));
  EXPECT_TRUE(QFile::exists(UpdateFolder() + "/updatetemp/lib/readme.txt"));
  EXPECT_TRUE(client.texts.isEmpty());
}

TEST_F(GossamineTest, APackageThatWouldWriteOutsideIsNotUnpackedNorRun) {
  TestClient client;
  const struct {
    const char* name;
    testzip::ZipEntry entry;
  } cases[] = {
      {"parent", {"../evil", "x", 0100644}},
      {"absolute", {(testsupport::TestHome() + "/abs-evil").c_str(), "x", 0100644}},
      {"link", {"evil-link", testsupport::TestHome(), 0120777}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Publish("p.zip", Package({c.entry}));
    EXPECT_EQ(0, Run({"-mandatoryupdate"}));
    EXPECT_TRUE(Logged(L"update package unpack fail: "));
    EXPECT_FALSE(QFile::exists(UpdateFolder() + "/evil"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(testsupport::TestHome()) + "/abs-evil"));
    EXPECT_FALSE(QDir(UpdateFolder() + "/updatetemp").exists());
    EXPECT_TRUE(Recorded().isEmpty());
  }
}

}  // namespace
