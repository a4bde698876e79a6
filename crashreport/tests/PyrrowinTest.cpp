// The crash-report uploader as a process against the local service.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testsupport/LocalService.h"
#include "testsupport/Program.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"

namespace {

// The folders and file name repeat what the uploader's Main gives to InitLog, so the two must
// change together. XDG_DATA_HOME has to be set, as a std::string cannot be built from a null
// pointer.
std::wstring LogText() {
  const std::string path = std::string(std::getenv("XDG_DATA_HOME")) + "/Hollorin/Quorvane/log/Pyrrowin.log";
  return testsupport::DecodeUtf16Le(testsupport::ReadFile(path));
}
bool Logged(const std::wstring& what) { return LogText().find(what) != std::wstring::npos; }

// Finds a port where nobody listens: binding to port 0 lets the system pick a free one,
// getsockname tells which, and closing the socket leaves it unused, so a connection there is
// refused.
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

// Every test gets a new fixture object, and so its own service and a newly written dump.
class PyrrowinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Running());
    service_.ApplyToEnvironment();
    dump_ = QString::fromStdString(testsupport::TestHome()) + "/Quorvane-4242.crash";
    QFile file(dump_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dumpBytes_);
  }

  // Runs the uploader to its end and returns its exit code. The system keeps only the low 8 bits,
  // so -1, -2, -3 and -4 from Main arrive as 255, 254, 253 and 252. The default environment is
  // read at each call, after SetUp has put the service's settings into it.
  int Run(const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(testsupport::HelperProgram("Pyrrowin"), arguments);
    EXPECT_TRUE(process.waitForStarted(testsupport::WaitLimitMs()));
    EXPECT_TRUE(process.waitForFinished(testsupport::WaitLimitMs()));
    // After a crash the exit code means nothing, so the kind of exit is checked as well.
    EXPECT_EQ(QProcess::NormalExit, process.exitStatus());
    return process.exitCode();
  }
  // The module has Chinese characters and a space, so it arrives whole only if joining, parsing
  // and the UTF-8 conversions all keep it.
  QStringList Valid() { return {"-version=2.2.1.33156", QString::fromUtf8("-module=行情 模块"), "-dumpfile=" + dump_}; }

  testsupport::LocalService service_;
  QString dump_;
  QByteArray dumpBytes_ = QByteArray("Quorvane crash: signal 11\nversion: 2.2.1.33156\nframe\n");
};

TEST_F(PyrrowinTest, AMissingOrEmptyValueOrFileEndsBeforeAnyRequest) {
  // In order: no dump file given, an empty module, an empty version, a dump that does not exist,
  // and a folder in place of a file.
  const QStringList cases[] = {
      {"-version=1", "-module=m"},
      {"-version=1", "-module=", "-dumpfile=" + QString::fromStdString(testsupport::TestHome()) + "/Quorvane-4242.crash"},
      {"-version=", "-module=m", "-dumpfile=" + QString::fromStdString(testsupport::TestHome()) + "/Quorvane-4242.crash"},
      {"-version=1", "-module=m", "-dumpfile=" + QString::fromStdString(testsupport::TestHome()) + "/none.crash"},
      {"-version=1", "-module=m", "-dumpfile=" + QString::fromStdString(testsupport::TestHome())},
  };
  for (const QStringList& arguments : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    EXPECT_EQ(254, Run(arguments));
    EXPECT_TRUE(Logged(L"g_CmdLineInfo.IsValid() == false: "));
  }
  // A quotation mark inside a value fails before the values are looked at, hence 255 and not 254.
  EXPECT_EQ(255, Run({"-version=1", "-module=a \"b", "-dumpfile=" + dump_}));
  EXPECT_TRUE(Logged(L"cmdLine.Analyze fail: -module=a \"b"));
  // Checked once at the end, this covers all six runs above.
  EXPECT_EQ(0, service_.RequestCount());
}

TEST_F(PyrrowinTest, ATransportFailureEndsWith253) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(DeadPort());
  // Both variables get the dead address, so neither can lead the uploader to the running service.
  env.insert("QUORVANE_API_HOST", dead);
  env.insert("QUORVANE_TEST_API_HOST", dead);
  EXPECT_EQ(253, Run(Valid(), env));
  EXPECT_TRUE(Logged(L"http::UploadFilesAsyn network fail: "));
  EXPECT_TRUE(QFile::exists(dump_));
}

TEST_F(PyrrowinTest, AStalledUploadEndsWith253) {
  // The service takes the dump and then answers nothing for a minute; the
  // uploader's minute without progress shrinks to 600 ms here (the other
  // tests keep the whole minute, which no answer of a loaded machine nears).
  ASSERT_TRUE(service_.SetFault("/pc/crash/index", R"("delay_ms":60000)"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QUORVANE_TIME_SCALE", "0.01");
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(253, Run(Valid(), env));
  // Given up before the service's answer would have come.
  EXPECT_LT(timer.elapsed(), 60000);
  // The code 253 stands for any failed transfer; this line shows that the stall was the cause.
  EXPECT_TRUE(Logged(L"OriUploadFile TooSlow: url = "));
  EXPECT_TRUE(Logged(L"http::UploadFilesAsyn network fail: "));
  EXPECT_TRUE(QFile::exists(dump_));
}

TEST_F(PyrrowinTest, AReplyWithoutSuccessEndsWith252AndIsLogged) {
  // The replies are an error number, an object without one, text that is not a JSON object, and
  // HTTP status 500, which counts as a failed transfer and not as a refused dump. The first
  // expected text stops after 40070 because Logged looks for a part of the log, so whatever
  // follows does not matter.
  const struct {
    const char* fault;
    const wchar_t* logged;
  } cases[] = {
      {R"("errno":40070,"errmsg":"full")", L"http::UploadFilesAsyn logic fail: {\"errmsg\":\"full\",\"errno\":40070"},
      {R"("raw":"{\"data\":{}}")", L"http::UploadFilesAsyn logic fail: {\"data\":{}}"},
      {R"("raw":"\"errno\":0")", L"http::UploadFilesAsyn logic fail: \"errno\":0"},
      {R"("status":500,"raw":"")", L"http::UploadFilesAsyn network fail: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(service_.Reset());
    ASSERT_TRUE(service_.SetFault("/pc/crash/index", c.fault));
    const int code = Run(Valid());
    // The expected code follows from the expected text: one with "network" in it means 253, any
    // other 252. A new case must be worded to fit.
    EXPECT_EQ(std::wstring(c.logged).find(L"network") != std::wstring::npos ? 253 : 252, code);
    EXPECT_TRUE(Logged(c.logged));
    EXPECT_TRUE(QFile::exists(dump_));
  }
}

TEST_F(PyrrowinTest, AnAcceptedUploadIsOneSignedMultipartPostAndKeepsTheFile) {
  EXPECT_EQ(0, Run(Valid()));
  EXPECT_TRUE(QFile::exists(dump_));
  const QJsonArray requests =
      QJsonDocument::fromJson(QByteArray::fromStdString(service_.Requests("/pc/crash/index"))).array();
  // This has to be an ASSERT, since the next line takes the first element; it also shows that the
  // upload was not sent twice.
  ASSERT_EQ(1, requests.size());
  const QJsonObject request = requests[0].toObject();
  EXPECT_EQ("POST", request["method"].toString());
  EXPECT_TRUE(request["multipart"].toBool());
  EXPECT_TRUE(request["sign_ok"].toBool());
  EXPECT_EQ(QString::fromUtf8("行情 模块"), request["query"].toObject()["module"].toString());
  EXPECT_FALSE(request["query"].toObject().contains("token"));
  EXPECT_FALSE(request["query"].toObject().contains("version"));
  const QJsonArray form = request["form"].toArray();
  ASSERT_EQ(1, form.size());
  EXPECT_EQ("filename", form[0].toObject()["name"].toString());
  // Size and MD5 together show that the dump's bytes arrived unchanged.
  EXPECT_EQ(dumpBytes_.size(), form[0].toObject()["size"].toInt());
  EXPECT_EQ(QCryptographicHash::hash(dumpBytes_, QCryptographicHash::Md5).toHex(), form[0].toObject()["md5"].toString());
}

}  // namespace
