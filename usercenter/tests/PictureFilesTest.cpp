// Local names of pictures from server addresses and the clean-up of older
// pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <QString>

#include "PictureFiles.h"
#include "common/Hash.h"
#include "testsupport/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::wstring Digest(const std::string& url) {
  const std::string md5 = common::GetMd5(url.data(), static_cast<unsigned long>(url.size()));
  return std::wstring(md5.begin(), md5.end());
}

TEST(PictureNames, TrimCutsOnlyAStyleAfterTheLastDot) {
  struct Case {
    std::wstring url, trimmed;
  } cases[] = {
      {L"http://img/a/b.jpg@!thumb", L"http://img/a/b.jpg"},
      {L"http://img/a/b.jpg@!x@!thumb", L"http://img/a/b.jpg@!x"},
      {L"http://img/a/b@!thumb", L"http://img/a/b@!thumb"},  // no dot at all
      {L"http://img/a/b@!th.umb", L"http://img/a/b@!th.umb"},  // the dot comes after
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.trimmed, usercenter::TrimAvatarUrl(c.url)) << c.url;
}

// Pictures get our own name, whatever the address ends in: a server could
// otherwise store a page or script under a name of its choosing.
TEST(PictureNames, EveryAddressBecomesADigestOfItself) {
  const std::string long_name(250, 'x');
  for (const std::string& url :
       {std::string("http://img/a/b.jpg"), std::string("http://img/a/evil.html"),
        std::string("http://img/a/evil.html?x=1.png"), std::string("http://img/a/头像.png"),
        std::string("http://img/a/"), std::string("no-slash-at-all"), std::string("http://img/a/.."),
        std::string("http://img/a/b\\..\\c.png"), std::string("http://img/a/b\x01.png"),
        std::string("http://img/a/") + long_name}) {
    SCOPED_TRACE(url);
    const std::wstring wide = QString::fromStdString(url).toStdWString();
    EXPECT_EQ(Digest(url), usercenter::PictureFileName(wide));
  }
  // The picture options are not part of it.
  EXPECT_EQ(Digest("http://img/a/b.jpg"), usercenter::PictureFileName(L"http://img/a/b.jpg@!thumb"));
}

class Cleanup : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(testsupport::TestHome()) / "pictures";
    fs::create_directories(folder_);
  }
  void Touch(const std::string& name) { std::ofstream(folder_ / name) << "x"; }
  std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }
  std::wstring Folder() { return folder_.wstring(); }

  fs::path folder_;
};

TEST_F(Cleanup, KeepsTheNewPictureAndFoldersAndDropsOlderFiles) {
  Touch("new.png");
  Touch("old.png");
  Touch("older.jpg");
  Touch("b.png7.tmp");  // left by a download that is no longer running
  Touch("b.png.3.part");
  fs::create_directories(folder_ / "sub");
  usercenter::RemoveOtherPictures(Folder(), L"new.png");
  EXPECT_EQ((std::set<std::string>{"new.png", "sub"}), Names());
}

TEST_F(Cleanup, AnEmptyNameToKeepDeletesNothing) {
  Touch("a.png");
  Touch("b.png");
  usercenter::RemoveOtherPictures(Folder(), L"");
  EXPECT_EQ((std::set<std::string>{"a.png", "b.png"}), Names());
}

TEST_F(Cleanup, ASingleEntryStays) {
  Touch("other.png");
  usercenter::RemoveOtherPictures(Folder(), L"new.png");
  EXPECT_EQ((std::set<std::string>{"other.png"}), Names());
}

}  // namespace
