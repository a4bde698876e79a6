// The checked download: digest while streaming, the low-speed limit, and
// nothing left behind when a download is not taken.
#include "network/Http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <QCryptographicHash>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "testsupport/LocalService.h"
#include "testsupport/Recorder.h"
#include "testsupport/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Gives lower-case hex, the form in which the reports are expected to carry their digest.
std::string Sha256(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The i / 7 term makes the pattern repeat after 896 bytes instead of 256, so a piece lost or
// shifted on the way is likely to show. Byte 7, for example, is (917 + 1) & 0xff = 150.
std::string Deterministic(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

class DownloadCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(service_.Running());
    InitLog(L"Hollorin", L"Quorvane", L"download_test");
    dir_ = fs::path(testsupport::TestHome()) / "update";
    fs::create_directories(dir_);
  }
  void TearDown() override { CloseProgramLog(); }

  // Publishes `bytes` at /update/<name>; `query` adds control switches.
  void Publish(const std::string& name, const std::string& bytes, const std::string& query = "") {
    // The name is the first parameter, so the switches in `query` must start with "&", as in
    // "&stall_after=4096".
    std::string body;
    // A failure returns from this helper alone; the calling test is marked failed but runs on.
    ASSERT_EQ(200, service_.Http("POST", "/__control/version?name=" + name + query, bytes, &body)) << body;
  }
  std::wstring Target(const std::string& name) { return (dir_ / name).wstring(); }
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before tests compare them.
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::LocalService service_;
  fs::path dir_;
};

TEST_F(DownloadCheckTest, ThePackageIsTakenOnlyWhenItsDigestMatches) {
  // The 17 extra bytes give 307217, so the last piece is not a full kilobyte.
  const std::string bytes = Deterministic(300 * 1024 + 17);
  Publish("p.zip", bytes);
  struct Case {
    const char* name;
    std::string expected;
    network::DownloadOutcome outcome;
    bool replaced;
  };
  std::string wrong = Sha256(bytes);
  // One digit changes but the text stays 64 hex digits, so the case gets past the format check and
  // ends as Mismatch, not as Refused.
  wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
  std::string upper = Sha256(bytes);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"right", Sha256(bytes), network::DownloadOutcome::Ok, true},
      {"upper case", upper, network::DownloadOutcome::Ok, true},
      {"not checked", "", network::DownloadOutcome::Ok, true},
      {"wrong", wrong, network::DownloadOutcome::Mismatch, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, because a successful one has put the package in its place.
    WriteFile((dir_ / "p.zip").string(), "older");
    network::DownloadCheck check;
    check.sha256 = c.expected;
    const network::DownloadReport report =
        network::DownloadFileChecked(service_.WideUrl("/update/p.zip"), Target("p.zip"), check);
    EXPECT_EQ(c.outcome, report.outcome);
    // The report carries the digest of the bytes received also when none was expected or the
    // expected one differs.
    EXPECT_EQ(Sha256(bytes), report.sha256);
    EXPECT_EQ(bytes.size(), report.bytes);
    EXPECT_EQ(c.replaced ? bytes : std::string("older"), testsupport::ReadFile((dir_ / "p.zip").string()));
    // The target as the sole entry shows that no partial file stays beside it, also after a
    // mismatch.
    EXPECT_EQ(std::vector<std::string>{"p.zip"}, Entries());
  }
}

TEST_F(DownloadCheckTest, RefusedAndFailedDownloadsLeaveTheTargetAlone) {
  Publish("p.zip", "package");
  struct Case {
    const char* name;
    std::string path;
    std::string digest;
    network::DownloadOutcome outcome;
    // A count of 0 shows that a malformed digest is refused before the service is contacted.
    int requests;
  };
  const Case cases[] = {
      {"missing", "/update/none.zip", "", network::DownloadOutcome::Failed, 1},
      {"digest not hex", "/update/p.zip", std::string(64, 'g'), network::DownloadOutcome::Refused, 0},
      {"digest too short", "/update/p.zip", "abc", network::DownloadOutcome::Refused, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the request count back to zero, so that the count below belongs to this case alone.
    ASSERT_TRUE(service_.Reset());
    WriteFile((dir_ / "p.zip").string(), "older");
    network::DownloadCheck check;
    check.sha256 = c.digest;
    EXPECT_EQ(c.outcome, network::DownloadFileChecked(service_.WideUrl(c.path), Target("p.zip"), check).outcome);
    EXPECT_EQ("older", testsupport::ReadFile((dir_ / "p.zip").string()));
    EXPECT_EQ(std::vector<std::string>{"p.zip"}, Entries());
    EXPECT_EQ(c.requests, service_.RequestCount());
  }
  // The check is left at its defaults, so this refusal comes from the address and not from a
  // digest.
  EXPECT_EQ(network::DownloadOutcome::Refused,
            network::DownloadFileChecked(L"http://x", Target("p.zip"), network::DownloadCheck()).outcome);
}

TEST_F(DownloadCheckTest, AStalledDownloadEndsAfterTheLowSpeedTime) {
  const std::string bytes = Deterministic(256 * 1024);
  // The service sends 4096 of the 262144 bytes and then goes quiet, which is also the byte count
  // the report must show.
  Publish("slow.zip", bytes, "&stall_after=4096");
  network::DownloadCheck check;
  check.sha256 = Sha256(bytes);
  check.low_speed_bytes = 1024;
  check.low_speed_time = base::ScaledMs(60000);
  const auto start = std::chrono::steady_clock::now();
  const network::DownloadReport report =
      network::DownloadFileChecked(service_.WideUrl("/update/slow.zip"), Target("slow.zip"), check);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(network::DownloadOutcome::TooSlow, report.outcome);
  EXPECT_EQ(4096u, report.bytes);
  // The lower bound shows that the transfer was not given up early; the upper one leaves ten
  // seconds for noticing the stall. Both use the scaled time, not the plain 60000 ms.
  EXPECT_GE(took, check.low_speed_time);
  EXPECT_LT(took, check.low_speed_time + std::chrono::seconds(10));
  // No older file was written in this test, so the folder must be empty.
  EXPECT_TRUE(Entries().empty());
  EXPECT_NE(std::wstring::npos, testsupport::LogText().find(L"OriDownloadFile TooSlow"));
}

// The size limit holds while the file arrives, also when the server names
// no length; one announced too large is refused before a byte is written,
// and so is one the caller finds no room for.
TEST_F(DownloadCheckTest, AFileOverItsLimitOrWithoutRoomIsRefusedAndLeavesNothing) {
  const std::string bytes = Deterministic(8192);
  struct Case {
    const char* name;
    std::string query;
    bool endless;
    bool room;
    network::DownloadOutcome outcome;
    unsigned long long bytes;
    long long announced;  // what the room check was asked with; -2: not asked
  };
  // The limit set below is 1 << 20 = 1048576, so an announced 1048577 is too large by a single
  // byte.
  const Case cases[] = {
      {"within the limit", "", false, true, network::DownloadOutcome::Ok, 8192, 8192},
      {"announced over the limit", "&announce=1048577", false, true, network::DownloadOutcome::TooLarge, 0, 1048577},
      {"endless, no length", "", true, true, network::DownloadOutcome::TooLarge, 1 << 20, -1},
      {"no room", "", false, false, network::DownloadOutcome::NoRoom, 0, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service_.Reset());
    Publish("p.zip", bytes, c.query);
    if (c.endless) {
      ASSERT_TRUE(service_.SetFault("/update/p.zip", R"("body":"endless")"));
    }
    WriteFile((dir_ / "p.zip").string(), "older");
    network::DownloadCheck check;
    check.max_bytes = 1 << 20;
    // Starts at -2 because -1 is a real answer: it is what the callback gets when the server names
    // no length.
    long long asked = -2;
    int calls = 0;
    check.may_write = [&](long long announced) {
      asked = announced;
      ++calls;
      return c.room;
    };
    const network::DownloadReport report =
        network::DownloadFileChecked(service_.WideUrl("/update/p.zip"), Target("p.zip"), check);
    EXPECT_EQ(c.outcome, report.outcome);
    if (c.endless) {
      // Cut where the next piece would have passed the limit.
      EXPECT_LE(report.bytes, c.bytes);
      // Pieces are expected to be at most 65536 bytes, so the count must lie above 983040 and not
      // exceed 1048576.
      EXPECT_GT(report.bytes, c.bytes - 65536);
    } else {
      EXPECT_EQ(c.bytes, report.bytes);
    }
    // The room check is asked once in each case, even with a length already over the limit, and
    // then TooLarge is still the outcome.
    EXPECT_EQ(c.announced, asked);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(c.outcome == network::DownloadOutcome::Ok ? bytes : std::string("older"),
              testsupport::ReadFile((dir_ / "p.zip").string()));
    EXPECT_EQ(std::vector<std::string>{"p.zip"}, Entries());
  }
}

}  // namespace
