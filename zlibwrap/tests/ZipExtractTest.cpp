/*
 * Runs ZipExtract on archives that MakeZip writes into the test home and inspects what lands on
 * disk. The fixture gives a test an empty target folder two levels below that home, so a file that
 * climbs out by a level still shows up in Files(). Extract packs the entries and unpacks them in
 * one go; tests that need a damaged or misstated archive patch the bytes between those two steps
 * and call ZipExtract themselves.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ZipMaker.h"
#include "testsupport/TestEnv.h"
#include "zlibwrap/ZLibWrap.h"

namespace fs = std::filesystem;
using testzip::MakeZip;
using testzip::ZipEntry;

namespace {

std::wstring Wide(const std::string& utf8) { return fs::u8path(utf8).wstring(); }

class ZipExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = testsupport::TestHome();
    target = home + "/out/target";
    fs::create_directories(target);
  }
  int Extract(const std::vector<ZipEntry>& entries) {
    const std::string zip = home + "/pkg.zip";
    EXPECT_TRUE(MakeZip(zip, entries));
    return ZipExtract(Wide(zip).c_str(), Wide(target).c_str());
  }
  // Every file below the test's home, relative to it.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(home)) {
      // The archive itself lies in the home and is no result of the extraction, so it is left out.
      if (e.is_regular_file() && e.path().filename() != "pkg.zip") files.push_back(fs::relative(e.path(), home).u8string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string home;
  std::string target;
};

}  // namespace

TEST_F(ZipExtractTest, UnpacksFilesFoldersAndModes) {
  // Longer than the new content: without O_TRUNC its tail would remain after "new".
  std::ofstream(target + "/res.txt") << "an older package's text that is longer";
  // No entry names res/sub, so MakeFolders has to create it for deep.txt. In "./dot/../plain.txt"
  // the ".." takes "dot" away again, which leaves plain.txt. Modes are masked with 0755: 0104755
  // becomes 0755 and 0600 stays.
  ASSERT_NE(0, Extract({{"Zeptaris", "#!/bin/sh\n", 0100755},
                        {"res.txt", "new"},
                        {"res/", "", 040755},
                        {"res/sub/deep.txt", "deep"},
                        {"./dot/../plain.txt", "plain", 0},
                        {"\xe8\xa1\x8c\xe6\x83\x85/\xe6\x96\x87.txt", "cjk"},
                        {"setuid", "x", 0104755},
                        // Permission bits without a file type, as many tools write them.
                        {"typeless.txt", "bits only", 0600},
                        {"typeless/", "", 0700},
                        {"typeless/in.txt", "inside", 0644}}));
  EXPECT_EQ("#!/bin/sh\n", testsupport::ReadFile(target + "/Zeptaris"));
  EXPECT_EQ("new", testsupport::ReadFile(target + "/res.txt"));
  EXPECT_EQ("deep", testsupport::ReadFile(target + "/res/sub/deep.txt"));
  EXPECT_EQ("plain", testsupport::ReadFile(target + "/plain.txt"));
  EXPECT_EQ("cjk", testsupport::ReadFile(target + "/\xe8\xa1\x8c\xe6\x83\x85/\xe6\x96\x87.txt"));
  struct stat info;
  ASSERT_EQ(0, ::stat((target + "/Zeptaris").c_str(), &info));
  EXPECT_EQ(0755u, info.st_mode & 07777);
  ASSERT_EQ(0, ::stat((target + "/setuid").c_str(), &info));
  EXPECT_EQ(0755u, info.st_mode & 07777) << "no set-id bits from an archive";
  ASSERT_EQ(0, ::stat((target + "/plain.txt").c_str(), &info));
  // Without mode bits WriteCurrent skips fchmod, so the umask applies to the default of 0644 and
  // must leave it whole.
  EXPECT_EQ(0644u, info.st_mode & 0777);
  ASSERT_EQ(0, ::lstat((target + "/typeless.txt").c_str(), &info));
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  EXPECT_EQ("bits only", testsupport::ReadFile(target + "/typeless.txt"));
  EXPECT_EQ("inside", testsupport::ReadFile(target + "/typeless/in.txt"));
}

namespace {
// Gives `folders` + 1 parts, as the leaf counts too: Deep(127) just fits kMaxDepth and Deep(128)
// is one over.
std::string Deep(int folders) {
  std::string name;
  for (int i = 0; i < folders; ++i) name += "d/";
  return name + "leaf.txt";
}
}  // namespace

// Names may go 128 parts deep; many entries in one deep folder unpack, and a
// deeper name refuses the archive.
TEST_F(ZipExtractTest, BoundsTheDepthOfANameAndUnpacksManyEntriesOfADeepFolder) {
  std::vector<ZipEntry> many;
  // The number extends the leaf's name, so all 500 files share one folder. The first entry checks
  // its 120 levels; later ones find the folder in `made`.
  for (int i = 0; i < 500; ++i) many.push_back({Deep(120) + std::to_string(i), "x"});
  many.push_back({Deep(127), "deepest"});
  ASSERT_NE(0, Extract(many));
  EXPECT_EQ("x", testsupport::ReadFile(target + "/" + Deep(120) + "499"));
  EXPECT_EQ("deepest", testsupport::ReadFile(target + "/" + Deep(127)));
  fs::remove_all(target);
  fs::create_directories(target);
  EXPECT_EQ(0, Extract({{"a.txt", "x"}, {Deep(128), "too deep"}}));
  EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(ZipExtractTest, RefusesArchivesWithEscapingAbsoluteOrSpecialEntries) {
  const ZipEntry sound{"Zeptaris", "#!/bin/sh\n", 0100755};
  // A backslash separates parts like a slash, so those names climb or start at the root too.
  // "a/.." ends with no parts and no closing slash, so it names no file. The last five have
  // harmless names and are refused for their file type.
  const ZipEntry bad[] = {
      {"../evil", "x"},          {"a/../../evil", "x"},     {"/tmp/evil", "x"},   {"\\evil", "x"},
      {"C:\\evil", "x"},         {"ok\\..\\..\\evil", "x"}, {"..", "", 040755},   {"a/..", "x"},
      {"link", "/etc/passwd", 0120777}, {"fifo", "", 010644}, {"chardev", "", 020644}, {"blockdev", "", 060644},
      {"socket", "", 0140644},
  };
  for (const ZipEntry& entry : bad) {
    SCOPED_TRACE(entry.name);
    // The bad entry comes after a sound one: nothing at all is written.
    EXPECT_EQ(0, Extract({sound, entry}));
    EXPECT_EQ(std::vector<std::string>(), Files());
    EXPECT_TRUE(fs::is_empty(target));
  }
}

TEST_F(ZipExtractTest, FailsOnWhatIsNoSoundArchive) {
  const std::string text = home + "/plain.zip";
  std::ofstream(text) << "PK but not a zip";
  EXPECT_EQ(0, ZipExtract(Wide(text).c_str(), Wide(target).c_str()));
  EXPECT_EQ(0, ZipExtract(Wide(home + "/missing.zip").c_str(), Wide(target).c_str()));
  const std::string zip = home + "/pkg.zip";
  ASSERT_TRUE(MakeZip(zip, {{"a.txt", std::string(5000, 'a')}}));
  EXPECT_EQ(0, ZipExtract(Wide(zip).c_str(), Wide(home + "/no/such/folder").c_str()));
  EXPECT_EQ(0, ZipExtract(nullptr, Wide(target).c_str()));
  EXPECT_EQ(0, ZipExtract(Wide(zip).c_str(), nullptr));
  EXPECT_EQ(0, ZipExtract(L"", Wide(target).c_str()));
  // A damaged entry: its CRC no longer matches.
  std::string bytes = testsupport::ReadFile(zip);
  // The local header precedes the data and the central directory, so the first match is its name;
  // 5 skips that name.
  const size_t at = bytes.find("a.txt") + 5 + 4;  // into the compressed data
  bytes[at] ^= 0x5a;
  std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;
  // Names and sizes still pass, so this fails while unpacking and may leave a partial a.txt; the
  // folder is therefore not checked.
  EXPECT_EQ(0, ZipExtract(Wide(zip).c_str(), Wide(target).c_str()));
}

TEST_F(ZipExtractTest, DoesNotFollowALinkInTheFolder) {
  const std::string outside = home + "/outside";
  fs::create_directories(outside);
  fs::create_symlink(outside, target + "/res");
  // The link's target does not exist: without O_NOFOLLOW, O_CREAT would make the file in
  // `outside`. The link at "res" is caught earlier, by the lstat in MakeFolders.
  fs::create_symlink(outside + "/file", target + "/file");
  EXPECT_EQ(0, Extract({{"res/a.txt", "x"}}));
  EXPECT_EQ(0, Extract({{"file", "x"}}));
  EXPECT_TRUE(fs::is_empty(outside));
}

namespace {

// Rewrites the stated unpacked size of every entry of `zip`, in its local
// and its central header.
void StateSizes(const std::string& zip, uint32_t size) {
  std::string bytes = testsupport::ReadFile(zip);
  // Offsets of the unpacked size from each signature. The search goes by signature alone, so names
  // and data must not contain one.
  const std::pair<std::string, int> headers[] = {{"PK\x03\x04", 22}, {"PK\x01\x02", 24}};
  for (const auto& header : headers) {
    for (size_t at = bytes.find(header.first); at != std::string::npos; at = bytes.find(header.first, at + 4)) {
      for (int i = 0; i < 4; ++i) bytes[at + header.second + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
  }
  std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

// A small archive whose entries claim more than the disk holds is refused
// before anything is written; a short claim never yields more than it says.
TEST_F(ZipExtractTest, StatedSizesBoundWhatIsWritten) {
  const std::string zip = home + "/pkg.zip";
  std::vector<ZipEntry> many;
  for (int i = 0; i < 1200; ++i) many.push_back({"f" + std::to_string(i), "x"});
  ASSERT_TRUE(MakeZip(zip, many));
  // The sum is 5,153,960,736,000 bytes, and the test disk must have less than that free. The value
  // stays below 0xFFFFFFFF, which zip64 reserves for sizes kept elsewhere.
  StateSizes(zip, 0xFFFFFFF0u);  // 1200 times 4 GiB
  EXPECT_EQ(0, ZipExtract(Wide(zip).c_str(), Wide(target).c_str()));
  EXPECT_TRUE(fs::is_empty(target));

  ASSERT_TRUE(MakeZip(zip, {{"a.txt", std::string(100000, 'a')}}));
  StateSizes(zip, 10);
  EXPECT_EQ(0, ZipExtract(Wide(zip).c_str(), Wide(target).c_str()));
  // A failed entry is not removed, so a file of up to the stated 10 bytes may remain.
  EXPECT_TRUE(!fs::exists(target + "/a.txt") || fs::file_size(target + "/a.txt") <= 10u);
}
