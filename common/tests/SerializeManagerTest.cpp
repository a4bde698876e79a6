/*
 * Exercises a settings store that keeps each named store in an SQLite file of its own, with one
 * table per group and rows of key and value text. The tests save and read through
 * SerializeManager, then often open the same file directly with SQLite to see which rows are
 * really there. Many let one instance go out of scope and open a second, so that the answer must
 * come from the disk. The rest cover damaged files, a locked file, concurrent saves and the shared
 * instances.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "common/SerializeManager.h"
#include "common/Strings.h"
#include "testsupport/TestEnv.h"

using common::SerializeManager;

namespace {

std::string Persistent() { return testsupport::TestHome() + "/data/Hollorin/Quorvane/Persistent"; }

// Gives the first column of the first row, or -1 when the file cannot be opened or the query
// fails, so a missing table differs from an empty one. The statement is finalized before the
// close, which SQLite would otherwise refuse; finalizing null is harmless.
int RowCount(const std::string& db, const std::string& sql) {
  sqlite3* h = nullptr;
  int count = -1;
  if (sqlite3_open(db.c_str(), &h) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      count = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return count;
}

// A folder that cannot be opened gives an empty list. The order is whatever readdir returns, so
// compare whole lists only when one file is expected.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

}  // namespace

TEST(SerializeManager, FreshUserCreatesDatabaseAndRows) {
  SerializeManager store;
  EXPECT_EQ(store.FilePath(), Persistent() + "/Quorvane.db");
  EXPECT_TRUE(store.GetValue<bool>(L"12345", L"SoundActive", true));
  // The second read, with the other default, shows that reading a missing key does not store the
  // default.
  EXPECT_FALSE(store.GetValue<bool>(L"12345", L"SoundActive", false));
  store.SaveValue(L"12345", L"SoundActive", true);
  EXPECT_EQ(RowCount(store.FilePath(), "SELECT count(*) FROM \"12345\""), 1);
  EXPECT_EQ(store.GetValue<std::wstring>(L"12345", L"SoundActive", L"x"), L"1");
  store.SaveValue(L"12345", L"SoundActive", false);
  // Saving an existing key changes its row instead of adding one.
  EXPECT_EQ(RowCount(store.FilePath(), "SELECT count(*) FROM \"12345\""), 1);
  EXPECT_FALSE(store.GetValue<bool>(L"12345", L"SoundActive", true));
}

TEST(SerializeManager, TypedValues) {
  SerializeManager store(L"typed");
  store.SaveValue(L"t", L"n", -5);
  store.SaveValue(L"t", L"word", L"abc");
  EXPECT_EQ(store.GetValue(L"t", L"n", 0), -5);
  // Text that is not a value of the type gives the default.
  EXPECT_EQ(store.GetValue(L"t", L"word", 7), 7);
  EXPECT_TRUE(store.GetValue(L"t", L"word", true));
  store.SaveValue(L"t", L"two", 2);
  // Only a proper boolean text counts: 2 is not taken as true, so the default answers.
  EXPECT_FALSE(store.GetValue(L"t", L"two", false));
  EXPECT_TRUE(store.GetValue(L"t", L"n", true));
  EXPECT_EQ(store.GetValue(L"t", L"missing", 1), 1);
  EXPECT_EQ(store.GetValue(L"t", L"missing", L"sh000001"), L"sh000001");
  store.SaveValue(L"t", L"blanks", std::wstring(L"  two words  "));
  // Blanks at both ends are part of the value and are not trimmed.
  EXPECT_EQ(store.GetValue(L"t", L"blanks", L""), L"  two words  ");
}

TEST(SerializeManager, AwkwardTextAndTableNamesRoundTrip) {
  // The name holds a double quote, a single quote and a semicolon, so it works only if it is
  // quoted as an identifier with the inner quotes escaped.
  const std::wstring table = L"we\"ird'; DROP TABLE x; --";
  const std::wstring value = L"say \"hi\"; it's 中文 \U0001F600";
  {
    SerializeManager store(L"awkward");
    store.SaveValue(table, L"k'ey\"", value);
    store.SaveValue(L"plain", L"v", std::wstring(L"a;b'c\"d"));
    EXPECT_EQ(store.GetValue(table, L"k'ey\"", L""), value);
  }
  // The first store was closed by the end of its block, so these values are read from the file.
  SerializeManager reopened(L"awkward");
  EXPECT_EQ(reopened.GetValue(table, L"k'ey\"", L""), value);
  EXPECT_EQ(reopened.GetValue(L"plain", L"v", L""), L"a;b'c\"d");
  EXPECT_EQ(reopened.GetValues(table).size(), 1u);
}

TEST(SerializeManager, GetValuesDeleteKeyDeleteTable) {
  SerializeManager store(L"tables");
  // Reading a table that does not exist gives an empty map and no error.
  EXPECT_TRUE(store.GetValues(L"GlobelUsers").empty());
  store.SaveValue(L"GlobelUsers", L"Account", L"13800000000");
  store.SaveValue(L"GlobelUsers", L"AutoLogin", true);
  const auto values = store.GetValues(L"GlobelUsers");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values.at(L"AutoLogin"), L"1");
  store.DeleteKey(L"GlobelUsers", L"Account");
  EXPECT_EQ(store.GetValue(L"GlobelUsers", L"Account", L"none"), L"none");
  EXPECT_EQ(RowCount(store.FilePath(), "SELECT count(*) FROM GlobelUsers"), 1);
  store.DeleteTable(L"GlobelUsers");
  EXPECT_FALSE(store.GetValue(L"GlobelUsers", L"AutoLogin", false));
  // The table itself is gone from the schema, not just emptied.
  EXPECT_EQ(RowCount(store.FilePath(), "SELECT count(*) FROM sqlite_master WHERE name='GlobelUsers'"), 0);
  // A save after the delete must create the table again, so the store may not go on assuming that
  // it exists.
  store.SaveValue(L"GlobelUsers", L"AutoLogin", true);
  EXPECT_EQ(RowCount(store.FilePath(), "SELECT count(*) FROM GlobelUsers"), 1);
}

TEST(SerializeManager, EmptyTableOrKey) {
  SerializeManager store(L"empty");
  store.SaveValue(L"", L"k", 5);
  store.SaveValue(L"t", L"", 5);
  // The saved 5 does not come back: without a table name or a key nothing is stored, and the
  // default answers.
  EXPECT_EQ(store.GetValue(L"", L"k", 1), 1);
  EXPECT_EQ(store.GetValue(L"t", L"", 1), 1);
  EXPECT_TRUE(store.GetValues(L"").empty());
}

TEST(SerializeManager, FirstRowOfADuplicatedKeyWins) {
  // The temporary store is destroyed at the end of the statement, before the file is opened
  // directly. The table allows the same key twice, which makes the insert below possible.
  SerializeManager(L"dups").SaveValue(L"t", L"k", L"first");
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open((Persistent() + "/dups.db").c_str(), &h), SQLITE_OK);
  sqlite3_exec(h, "INSERT INTO t (key, value) VALUES ('k', 'second')", nullptr, nullptr, nullptr);
  sqlite3_close(h);
  SerializeManager store(L"dups");
  EXPECT_EQ(store.GetValue(L"t", L"k", L""), L"first");
  store.SaveValue(L"t", L"k", L"third");  // updates every row of the key
  EXPECT_EQ(RowCount(store.FilePath(), "SELECT count(*) FROM t WHERE value='third'"), 2);
}

TEST(SerializeManager, NotADatabaseIsSetAsideAndDefaultsAnswer) {
  std::system(("mkdir -p '" + Persistent() + "'").c_str());
  // The file starts with x characters and not with the SQLite header, so SQLite rejects it as no
  // database.
  std::ofstream(Persistent() + "/broken.db") << std::string(4096, 'x');
  SerializeManager store(L"broken");
  EXPECT_EQ(store.GetValue(L"t", L"k", 3), 3);
  std::vector<std::string> files = FilesIn(Persistent());
  bool aside = false;
  // The damaged file is kept under a new name that starts with broken.db.corrupt-; what follows
  // that prefix is not checked.
  for (const std::string& f : files) aside = aside || f.rfind("broken.db.corrupt-", 0) == 0;
  EXPECT_TRUE(aside);
  // After the damaged file is moved away, the same instance works on a new one, and the value
  // outlives it.
  store.SaveValue(L"t", L"k", 4);
  SerializeManager reopened(L"broken");
  EXPECT_EQ(reopened.GetValue(L"t", L"k", 3), 4);
}

TEST(SerializeManager, OpenFailureIsLogged) {
  InitLog(L"Hollorin", L"Quorvane", L"store_test");
  const std::string log = base::testing::ProgramLogPath();
  ASSERT_FALSE(log.empty());
  std::system(("mkdir -p '" + Persistent() + "'").c_str());
  std::ofstream(Persistent() + "/junk.db") << std::string(4096, 'j');
  { SerializeManager store(L"junk"); }
  // The log is closed before it is read, so that everything written is in the file.
  CloseProgramLog();
  const std::string bytes = testsupport::ReadFile(log);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The log is UTF-16 with the low byte first: bytes 2D 4E give 4E2D. The casts to unsigned char
    // keep bytes from 80 up from being extended with sign bits.
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  const std::wstring text = common::FromUtf16(units);
  EXPECT_NE(text.find(L"初始化持久化失败：file is not a database"), std::wstring::npos) << common::ws2s(text);
}

TEST(SerializeManager, BusyDatabaseIsNeverDeleted) {
  { SerializeManager(L"busy").SaveValue(L"t", L"k", 9); }
  const std::string path = Persistent() + "/busy.db";
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // An exclusive transaction keeps other connections from reading as well as writing, so the store
  // below cannot use the file.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    SerializeManager store(L"busy");  // waits for the lock, then gives up
    EXPECT_EQ(store.GetValue(L"t", L"k", 1), 1);
  }
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The file is still there under its own name and nothing was set aside: a lock is no sign of
  // damage, and the 9 is found again below.
  EXPECT_EQ(FilesIn(Persistent()), std::vector<std::string>{"busy.db"});
  SerializeManager later(L"busy");
  EXPECT_EQ(later.GetValue(L"t", L"k", 1), 9);
}

TEST(SerializeManager, TwoThreadsSavingNewKeysIntoANewTableBothPersist) {
  {
    SerializeManager store(L"threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&store, t] {
        // Four threads save 25 keys each; t * 100 + i keeps them distinct, which makes 100 rows.
        // k324 comes from t = 3 and i = 24, so its value is 24. The first saves compete to create
        // the table.
        for (int i = 0; i < 25; ++i) store.SaveValue(L"shared", L"k" + std::to_wstring(t * 100 + i), i);
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(store.GetValues(L"shared").size(), 100u);
  }
  EXPECT_EQ(RowCount(Persistent() + "/threads.db", "SELECT count(*) FROM shared"), 100);
  SerializeManager reopened(L"threads");
  EXPECT_EQ(reopened.GetValue(L"shared", L"k324", -1), 24);
}

TEST(SerializeManager, SharedInstances) {
  EXPECT_EQ(&common::SinglePersistentInstance(), &common::SinglePersistentInstance());
  // The name does not select an instance here: both calls give the same object, which is not the
  // one of SinglePersistentInstance.
  EXPECT_EQ(&common::PersistentInstance(L"a"), &common::PersistentInstance(L"b"));
  EXPECT_NE(&common::PersistentInstance(L"a"), &common::SinglePersistentInstance());
}
