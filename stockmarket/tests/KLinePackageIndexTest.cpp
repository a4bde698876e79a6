/*
 * Checks the database that holds package versions and counts for one symbol, working on real
 * files. It covers creation and update, damaged files and tables of another shape, the limits on
 * counts, and symbols that are refused. To see what was really stored, tests reopen a file with a
 * second KLinePackageIndex or go to it directly through CppSQLite3.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "KLinePackageIndex.h"
#include "common/CppSQLite3.h"
#include "common/MarketStatus.h"
#include "common/Strings.h"
#include "testsupport/TestEnv.h"
#include "MarketTestSupport.h"

namespace {

// Counts through a connection of its own, so the result does not depend on the class being tested.
int RowCount(const std::wstring& path) {
  CppSQLite3DB db;
  db.open(common::ws2s(path).c_str());
  CppSQLite3Query query = db.execQuery("SELECT count(*) FROM kline_pkg_info");
  return query.getIntField(0, -1);
}

using markettest::Exists;

TEST(KLinePackageIndex, FirstUseCreatesTheIndexAndWritesUpdateTheRow) {
  const std::wstring path = KLinePackageIndex::IndexPath(L"sh600000");
  EXPECT_EQ(path, stock::GetKLineFilePath(L"sh600000") + L"/trace.db");
  {
    // The inner scope closes the index before the file is looked at from outside.
    KLinePackageIndex index(L"sh600000");
    ASSERT_TRUE(index.IsOpened());
    const KLinePackageInfo none = index.GetPackageInfo(257);
    EXPECT_EQ(none.version, L"");
    EXPECT_EQ(none.count, 0);
    index.SetPackageInfo(257, {L"11.9", 5});
    index.SetPackageInfo(513, {L"11.9", 2});
    // The second write for 257 replaces the first, so three writes leave two rows. A code that was
    // not written, such as 771, reads as an empty version with count 0.
    index.SetPackageInfo(257, {L"11.10", 6});
  }
  ASSERT_TRUE(Exists(path));
  EXPECT_EQ(RowCount(path), 2);
  KLinePackageIndex again(L"sh600000");
  EXPECT_EQ(again.GetPackageInfo(257).version, L"11.10");
  EXPECT_EQ(again.GetPackageInfo(257).count, 6);
  EXPECT_EQ(again.GetPackageInfo(513).count, 2);
  EXPECT_EQ(again.GetPackageInfo(771).count, 0);
}

TEST(KLinePackageIndex, VersionTextsAreStoredAsTheyAre) {
  // Quotes, SQL text, letters outside ASCII and an empty text must all come back unchanged. Each
  // row uses its own code as its count, so rows mixed up with each other would show.
  const std::wstring versions[] = {L"1'; DROP TABLE kline_pkg_info; --", L"\"quoted\"", L"\u7248\u672c2.1", L""};
  KLinePackageIndex index(L"sz000001");
  int code = 257;
  for (const std::wstring& v : versions) {
    index.SetPackageInfo(code, {v, code});
    EXPECT_EQ(index.GetPackageInfo(code).version, v);
    EXPECT_EQ(index.GetPackageInfo(code).count, code);
    ++code;
  }
}

TEST(KLinePackageIndex, DamagedIndexIsDeletedAndStartedAfresh) {
  const std::wstring folder = stock::GetKLineFilePath(L"sh600001");
  ASSERT_EQ(0, system(("mkdir -p '" + common::ws2s(folder) + "'").c_str()));
  const std::wstring path = folder + L"/trace.db";
  // These bytes are no SQLite database. The temporary stream is closed at the end of the
  // statement, so the file is complete before the index opens it.
  std::ofstream(common::ws2s(path), std::ios::binary) << std::string(4096, 'x');
  {
    // This object meets the damage, and the file is gone afterwards, but the object itself stays
    // closed: reads give the empty record and writes do nothing. Only the next object starts with
    // a new file.
    KLinePackageIndex broken(L"sh600001");
    EXPECT_FALSE(broken.IsOpened());
    EXPECT_EQ(broken.GetPackageInfo(257).count, 0);
    broken.SetPackageInfo(257, {L"1", 1});  // ignored
  }
  EXPECT_FALSE(Exists(path));
  KLinePackageIndex fresh(L"sh600001");
  ASSERT_TRUE(fresh.IsOpened());
  fresh.SetPackageInfo(257, {L"1", 1});
  EXPECT_EQ(fresh.GetPackageInfo(257).count, 1);
}

// A table of another shape is none of ours: it is made afresh, so a version
// reads back as written ("11.10", not the number 11.1).
TEST(KLinePackageIndex, TableOfAnotherShapeIsMadeAfresh) {
  // They differ in the type of version, in a column missing or added, and, in the last one, only
  // in the constraints.
  const char* shapes[] = {
      "CREATE TABLE kline_pkg_info (id int PRIMARY KEY NOT NULL, version NUMERIC NOT NULL, count int NOT NULL)",
      "CREATE TABLE kline_pkg_info (id int PRIMARY KEY NOT NULL, version real NOT NULL, count int NOT NULL)",
      "CREATE TABLE kline_pkg_info (id int PRIMARY KEY NOT NULL, version char(20) NOT NULL)",
      "CREATE TABLE kline_pkg_info (id int PRIMARY KEY NOT NULL, version char(20) NOT NULL, count int NOT NULL, x)",
      "CREATE TABLE kline_pkg_info (id int, version char(20), count int)",
  };
  const std::wstring path = KLinePackageIndex::IndexPath(L"sh600000");
  ASSERT_EQ(0, system(("mkdir -p '" + common::ws2s(stock::GetKLineFilePath(L"sh600000")) + "'").c_str()));
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    // Removes the file of the previous round, whose table would make CREATE TABLE fail.
    std::remove(common::ws2s(path).c_str());
    {
      CppSQLite3DB db;
      db.open(common::ws2s(path).c_str());
      db.execDML(shape);
      // One shape has no count column, and an insert naming that column would fail there.
      const bool counted = std::string(shape).find("count") != std::string::npos;
      db.execDML(counted ? "INSERT INTO kline_pkg_info (id, version, count) VALUES (257, '11.10', 4)"
                         : "INSERT INTO kline_pkg_info (id, version) VALUES (257, '11.10')");
    }
    KLinePackageIndex index(L"sh600000");
    ASSERT_TRUE(index.IsOpened());
    EXPECT_EQ(index.GetPackageInfo(257).version, L"") << "the foreign row is gone";
    index.SetPackageInfo(257, {L"11.10", 3});
    EXPECT_EQ(index.GetPackageInfo(257).version, L"11.10");
    EXPECT_EQ(index.GetPackageInfo(257).count, 3);
  }
  // Ours, also as an older run made it, keeps its rows.
  KLinePackageIndex again(L"sh600000");
  EXPECT_EQ(again.GetPackageInfo(257).version, L"11.10");
}

// A package count is outside input: it is bounded when written and when read.
TEST(KLinePackageIndex, CountsAreBounded) {
  KLinePackageIndex index(L"sh600000");
  const struct {
    int written;
    int read;
  } cases[] = {{0, 0}, {36, 36}, {KLinePackageIndex::kMaxCount, KLinePackageIndex::kMaxCount},
               {KLinePackageIndex::kMaxCount + 1, KLinePackageIndex::kMaxCount},
               {2147483647, KLinePackageIndex::kMaxCount}, {-5, 0}};
  // Values are brought into the range from 0 to kMaxCount rather than refused: -5 is read back as
  // 0 and kMaxCount + 1 as kMaxCount.
  for (const auto& c : cases) {
    index.SetPackageInfo(257, {L"1", c.written});
    EXPECT_EQ(index.GetPackageInfo(257).count, c.read) << c.written;
  }
  {
    CppSQLite3DB db;  // a count that got into the file some other way
    db.open(common::ws2s(KLinePackageIndex::IndexPath(L"sh600000")).c_str());
    db.execDML("UPDATE kline_pkg_info SET count = 2147483647 WHERE id = 257");
  }
  // The loop ended with a stored count of 0, so kMaxCount can only come from the changed row. The
  // open index therefore reads the file again, and the limit is applied on reading too.
  EXPECT_EQ(index.GetPackageInfo(257).count, KLinePackageIndex::kMaxCount);
}

TEST(KLinePackageIndex, SymbolsThatMayNotNameAFolderOpenNothing) {
  // A null pointer, an empty text, two texts with path characters, and one that is a character
  // short.
  for (const wchar_t* symbol : {static_cast<const wchar_t*>(nullptr), L"", L"..", L"sh/../../x", L"sh60000"}) {
    KLinePackageIndex index(symbol);
    EXPECT_FALSE(index.IsOpened());
    EXPECT_EQ(index.GetPackageInfo(257).version, L"");
  }
  EXPECT_FALSE(Exists(stock::GetKLineMetaFilePath() + L"/trace.db"));
}

}  // namespace
