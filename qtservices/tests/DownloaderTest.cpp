/*
 * Drives the downloader against a local HTTP service and checks how requests for one URL are
 * joined, how a failure reaches the waiters and which arguments start nothing. Callbacks made by
 * Note() append to one vector under a mutex, while the test polls Done() until the expected number
 * is in and then reads the vector. Delays set on the service keep a first download running long
 * enough for the later calls to meet it.
 */
#include "qtservices/FileDownloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "testsupport/LocalService.h"
#include "testsupport/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Widens byte by byte, which is right for ASCII only: a two-byte UTF-8 letter would become two
// wide characters.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.Running());
    dir_ = fs::path(testsupport::TestHome()) / "dl";
    fs::create_directories(dir_);
  }

  // Callbacks note (tag, result) in the order they run.
  CDownloader::Callback Note(int tag) {
    return [this, tag](bool ok) {
      std::lock_guard<std::mutex> lock(mutex_);
      results_.emplace_back(tag, ok);
    };
  }
  size_t Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_.size();
  }
  std::wstring Path(const char* name) { return W((dir_ / name).string()); }

  testsupport::LocalService service_;
  // Members are destroyed from the last up, so results_ and mutex_ go before the downloader; a
  // test waits for its callbacks before it returns.
  CDownloader downloader_;
  fs::path dir_;
  std::mutex mutex_;
  std::vector<std::pair<int, bool>> results_;
};

TEST_F(DownloaderTest, RequestsForARunningUrlShareOneDownloadAndEachPathGetsTheFile) {
  ASSERT_TRUE(service_.PutFile("/files/pkg", "package bytes"));
  ASSERT_TRUE(service_.SetFault("/files/pkg", R"("delay_ms":300,"count":1)"));
  const std::wstring url = service_.WideUrl("/files/pkg");
  downloader_.Execute(url, Path("first"), Note(1));
  downloader_.Execute(url, Path("second"), Note(2));
  // Repeats the path of the first request: it still gets a callback of its own, though no further
  // file.
  downloader_.Execute(url, Path("first"), Note(3));
  ASSERT_TRUE(testsupport::WaitFor([&] { return Done() == 3; }));
  EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {3, true}}), results_);
  EXPECT_EQ(1, service_.RequestCount("/files/pkg"));
  EXPECT_EQ("package bytes", testsupport::ReadFile((dir_ / "first").string()));
  EXPECT_EQ("package bytes", testsupport::ReadFile((dir_ / "second").string()));

  // Finished: the next request downloads again.
  downloader_.Execute(url, Path("third"), Note(4));
  ASSERT_TRUE(testsupport::WaitFor([&] { return Done() == 4; }));
  EXPECT_EQ(2, service_.RequestCount("/files/pkg"));
}

TEST_F(DownloaderTest, AFailedDownloadTellsEveryWaiterAfterThreeAttempts) {
  // No file is put here, so the request fails; the delay holds back just the first of the three
  // attempts.
  ASSERT_TRUE(service_.SetFault("/files/none", R"("delay_ms":200,"count":1)"));
  const std::wstring url = service_.WideUrl("/files/none");
  downloader_.Execute(url, Path("a"), Note(1));
  downloader_.Execute(url, Path("b"), Note(2));
  ASSERT_TRUE(testsupport::WaitFor([&] { return Done() == 2; }));
  EXPECT_EQ((std::vector<std::pair<int, bool>>{{1, false}, {2, false}}), results_);
  EXPECT_EQ(3, service_.RequestCount("/files/none"));
  EXPECT_FALSE(fs::exists(dir_ / "a"));
  EXPECT_FALSE(fs::exists(dir_ / "b"));
}

TEST_F(DownloaderTest, EmptyArgumentsStartNothing) {
  const std::wstring url = service_.WideUrl("/files/gen/10");
  downloader_.Execute(url, Path("x"), CDownloader::Callback());
  downloader_.Execute(L"", Path("x"), Note(1));
  downloader_.Execute(url, L"", Note(2));
  // A real request afterwards shows the queue has been reached.
  downloader_.Execute(service_.WideUrl("/files/gen/11"), Path("y"), Note(3));
  ASSERT_TRUE(testsupport::WaitFor([&] { return Done() == 1; }));
  // Covers two calls at once, the one without a callback and the one without a path, as both name
  // this URL.
  EXPECT_EQ(0, service_.RequestCount("/files/gen/10"));
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(DownloaderTest, ACallbackMayStartTheSameUrlAgain) {
  const std::wstring url = service_.WideUrl("/files/gen/20");
  downloader_.Execute(url, Path("one"), [&](bool ok) {
    Note(1)(ok);
    downloader_.Execute(url, Path("two"), Note(2));
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return Done() == 2; }));
  // Two requests mean the URL no longer counts as running when its callback is called; otherwise
  // the inner call would have joined the finished download.
  EXPECT_EQ(2, service_.RequestCount("/files/gen/20"));
  EXPECT_EQ(20u, fs::file_size(dir_ / "two"));
}

}  // namespace
