/*
 * Checks the stored user id, the machine id, the channel file and the test-mode file. The user id
 * tests write a record to the registry, call GetUserGuid and read the record back to see whether
 * it was kept or replaced. The file tests point the program folder at a folder under the temporary
 * home and forget the remembered test mode before and after each case, so that no answer carries
 * over.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <string>

#include "common/Hash.h"
#include "common/Identity.h"
#include "common/Strings.h"
#include "common/TestHooks.h"
#include "platform/Registry.h"
#include "testsupport/TestEnv.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  // Opening truncates an older file, and the stream closes on return, so the next read sees just
  // this text.
  out << text;
}

// The program folder of these tests is a folder of the temporary home.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::TestHome() + "/program";
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "'").c_str()), 0);
    common::testing::SetAppDirForTest(common::s2ws(dir_));
    // The test mode is remembered for the process, so without this a case would inherit the answer
    // of the one before.
    common::testing::ResetTestModeForTest();
  }
  void TearDown() override {
    common::testing::SetAppDirForTest(L"");
    common::testing::ResetTestModeForTest();
  }
  std::string dir_;
};

// Reads the raw record, so a test can compare what was stored with what GetUserGuid returned.
std::wstring StoredGuid() {
  std::wstring value;
  platform::registry::GetString(common::kUserGuidKey, common::kUserGuidValue, &value);
  return value;
}

}  // namespace

// A record is the CRC-32 of the id's UTF-16LE bytes as eight lower-case digits, followed by the id
// itself.
TEST(Identity, RecordOfAbc) { EXPECT_EQ(common::MakeUserGuidRecord(L"abc"), L"ad957ab0abc"); }

TEST(Identity, RecordPrefixIsCrcOfUtf16LeBytesOfCjkAndNonBmp) {
  // U+1F600 becomes the surrogates D83D DE00 here, though it is a single wchar_t on Linux. Hashing
  // the wchar_t memory directly would give another prefix.
  const unsigned char bytes[] = {0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE};  // 中 U+1F600 in UTF-16LE
  wchar_t prefix[9];
  swprintf(prefix, 9, L"%08lx", common::GetCRC32(bytes, sizeof bytes));
  EXPECT_EQ(common::MakeUserGuidRecord(L"中\U0001F600"), std::wstring(prefix) + L"中\U0001F600");
}

TEST(Identity, FreshUserBuildsAndStoresTheId) {
  wchar_t id[780] = {};
  ASSERT_TRUE(common::GetUserGuid(id, 780));
  const std::wstring text = id;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text, common::to_lower(text));
  EXPECT_EQ(StoredGuid(), common::MakeUserGuidRecord(text));
  // The registry file lives under the temporary home.
  EXPECT_EQ(platform::registry::FilePath().rfind(testsupport::TestHome(), 0), 0u);
  wchar_t again[780] = {};
  // The second call must find the record stored by the first and return the same id.
  ASSERT_TRUE(common::GetUserGuid(again, 780));
  EXPECT_EQ(std::wstring(again), text);
}

TEST(Identity, StoredValueIsAcceptedWhateverItsCase) {
  // The checksum is that of lower-case "abc", so the record passes only if the id is lowered
  // before it is checked.
  platform::registry::SetString(common::kUserGuidKey, common::kUserGuidValue, L"AD957AB0ABC");
  wchar_t id[780] = {};
  ASSERT_TRUE(common::GetUserGuid(id, 780));
  EXPECT_EQ(std::wstring(id), L"abc");
  EXPECT_EQ(StoredGuid(), L"AD957AB0ABC");  // a valid value is not rewritten
}

TEST(Identity, DamagedValuesAreReplaced) {
  // "z" is no hexadecimal digit, even where a lax reading would take it for 0.
  for (const wchar_t* damaged : {L"ad957ab0", L"00000000abc", L"zzzzzzzzabc", L"ad957abzabc"}) {
    platform::registry::SetString(common::kUserGuidKey, common::kUserGuidValue, damaged);
    wchar_t id[780] = {};
    ASSERT_TRUE(common::GetUserGuid(id, 780));
    EXPECT_NE(std::wstring(id), L"abc");
    EXPECT_EQ(StoredGuid(), common::MakeUserGuidRecord(id)) << common::ws2s(damaged);
  }
}

TEST(Identity, SmallBufferIsLeftUnchanged) {
  platform::registry::SetString(common::kUserGuidKey, common::kUserGuidValue,
                                common::MakeUserGuidRecord(L"abcdefghij"));
  // Ten characters need eleven places with the terminator, so 10 is refused and 11 is just enough.
  wchar_t buffer[10];
  std::wmemset(buffer, L'#', 10);
  EXPECT_FALSE(common::GetUserGuid(buffer, 10));
  EXPECT_EQ(buffer[0], L'#');
  EXPECT_FALSE(common::GetUserGuid(nullptr, 10));
  EXPECT_FALSE(common::GetUserGuid(buffer, 0));
  wchar_t fits[11];
  EXPECT_TRUE(common::GetUserGuid(fits, 11));
  EXPECT_EQ(std::wstring(fits), L"abcdefghij");
}

TEST(Identity, MachineIdHasOneOfTheTwoForms) {
  wchar_t id[780] = {};
  common::Utils::getGUID(id, 780);
  const std::wstring text = id;
  ASSERT_GE(text.size(), 10u);
  EXPECT_NE(text.find(L'_'), std::wstring::npos);
  wchar_t cut[5];
  common::Utils::getGUID(cut, 5);
  // Unlike GetUserGuid, this call cuts the text to fit: five places hold four characters and the
  // terminator.
  EXPECT_EQ(std::wstring(cut), text.substr(0, 4));
}

TEST_F(ProgramFolderTest, ChannelFile) {
  // No file gives the fixed text "unknow", while an empty file, below, gives an empty channel.
  // Otherwise the first line counts, without its line ending.
  EXPECT_EQ(common::GetChannel(), L"unknow");
  WriteFile(dir_ + "/.channel", "abc\ndef\n");
  EXPECT_EQ(common::GetChannel(), L"abc");
  WriteFile(dir_ + "/.channel", "渠道\r\n");
  EXPECT_EQ(common::GetChannel(), L"渠道");
  WriteFile(dir_ + "/.channel", "");
  EXPECT_EQ(common::GetChannel(), L"");
}

TEST_F(ProgramFolderTest, WithoutTestFileDefaultsHold) {
  WriteFile(testsupport::TestHome() + "/brumtest", "[test]\nTestUrl=1\n");  // not beside the program
  EXPECT_FALSE(common::IsTestMode());
  EXPECT_FALSE(common::GetTestValueBool(L"TestUrl", false));
  EXPECT_EQ(common::GetTestValueInt(L"TestUrl", 7), 7);
  EXPECT_EQ(common::GetTestValueString(L"Host", L"x"), L"x");
}

TEST_F(ProgramFolderTest, TestFileValues) {
  // Section and key names match in any case, blanks around "=" are dropped and so are the quotes
  // around a value.
  WriteFile(dir_ + "/brumtest", "[Test]\ntesturl = 1\nTestNetwork=0\nWord=abc\nNum=-12\nHost=\"h:1\"\n");
  EXPECT_TRUE(common::IsTestMode());
  EXPECT_TRUE(common::GetTestValueBool(L"TestUrl", false));
  EXPECT_FALSE(common::GetTestValueBool(L"TestNetwork", true));
  EXPECT_FALSE(common::GetTestValueBool(L"Word", true));  // not a number: 0
  EXPECT_EQ(common::GetTestValueInt(L"Num", 0), -12);
  EXPECT_TRUE(common::GetTestValueBool(L"Missing", true));
  EXPECT_EQ(common::GetTestValueString(L"Host", nullptr), L"h:1");
  EXPECT_EQ(common::GetTestValueString(L"Missing", nullptr), L"");
}

TEST_F(ProgramFolderTest, TestModeIsDecidedOnce) {
  WriteFile(dir_ + "/brumtest", "[test]\nTestUrl=1\n");
  EXPECT_TRUE(common::IsTestMode());
  std::remove((dir_ + "/brumtest").c_str());
  EXPECT_TRUE(common::IsTestMode());
  // The mode is remembered but the values are not: with the file gone, the default comes back.
  EXPECT_FALSE(common::GetTestValueBool(L"TestUrl", false));
  WriteFile(dir_ + "/brumtest", "[test]\nTestUrl=1\n");
  common::testing::ResetTestModeForTest();
  // The file is removed after the reset but before the first question, so the answer is false: the
  // first call decides, not the reset.
  std::remove((dir_ + "/brumtest").c_str());
  EXPECT_FALSE(common::IsTestMode());
  WriteFile(dir_ + "/brumtest", "[test]\nTestUrl=1\n");
  EXPECT_FALSE(common::IsTestMode());
  // The file says 1 again, yet the remembered "no test mode" keeps its values from being used.
  EXPECT_FALSE(common::GetTestValueBool(L"TestUrl", false));
}
