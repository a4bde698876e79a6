/*
 * Remembers in a small SQLite table which package version and count were stored for each request
 * code. The constructor opens or creates the table and records in opened_ whether that worked;
 * reads and writes test the flag first. Database errors do not reach the caller: a failed open
 * removes the file, a failed read looks like a missing row and a failed write is dropped. The
 * private helpers that use the database take no lock and rely on their caller holding the mutex.
 */
#include "KLinePackageIndex.h"

#include <QDir>
#include <QString>

#include "SymbolRules.h"
#include "common/MarketStatus.h"
#include "common/Process.h"
#include "common/Strings.h"

KLinePackageIndex::KLinePackageIndex(const wchar_t* symbol) {
  std::lock_guard<std::mutex> lock(mutex_);
  opened_ = Open(symbol);
}

KLinePackageIndex::~KLinePackageIndex() {
  std::lock_guard<std::mutex> lock(mutex_);
  db_.close();
}

std::wstring KLinePackageIndex::IndexPath(const wchar_t* symbol) {
  // The symbol becomes part of a path, so it is checked before any folder is derived from it.
  if (!stock::IsSafeSymbol(symbol)) return std::wstring();
  const std::wstring folder = stock::GetKLineFilePath(symbol);
  return folder.empty() ? folder : folder + L"/trace.db";
}

bool KLinePackageIndex::Open(const wchar_t* symbol) {
  const std::wstring path = IndexPath(symbol);
  if (path.empty()) return false;
  const QString folder = QString::fromStdWString(stock::GetKLineFilePath(symbol));
  // SQLite creates a missing database file but not a missing folder.
  if (!QDir(folder).exists()) QDir().mkpath(folder);
  try {
    db_.open(common::ws2s(path).c_str());
    bool exists = db_.tableExists("kline_pkg_info");
    if (exists && !HasOurShape()) {
      db_.execDML("DROP TABLE kline_pkg_info");
      // Falls through to the CREATE below, so a dropped table is replaced within the same open.
      exists = false;
    }
    if (!exists)
      db_.execDML(
          "CREATE TABLE kline_pkg_info (id int PRIMARY KEY NOT NULL, version char(20) NOT NULL, count int NOT NULL)");
    return true;
  } catch (const CppSQLite3Exception&) {
    // An index that cannot be used is started afresh by the next load.
    db_.close();
    common::ForceRemoveFile(path.c_str());
    return false;
  }
}

bool KLinePackageIndex::HasOurShape() {
  // A table made by someone else may read texts back changed (a numeric
  // version column turns "11.10" into "11.1"): its rows cannot be trusted.
  struct Column {
    const char* name;
    const char* type;
    int not_null;
    int key;
  };
  static const Column ours[] = {{"id", "int", 1, 1}, {"version", "char(20)", 1, 0}, {"count", "int", 1, 0}};
  // Each row describes one column: field 1 is the name, 2 the declared type, 3 the not-null flag
  // and 5 the position in the primary key. The type is compared in lower case, the name exactly.
  CppSQLite3Query query = db_.execQuery("PRAGMA table_info(kline_pkg_info)");
  size_t n = 0;
  for (; !query.eof(); query.nextRow(), ++n) {
    // Refuses a table with extra columns and keeps the index inside ours; the final count test
    // refuses one with too few.
    if (n >= sizeof ours / sizeof ours[0]) return false;
    const Column& want = ours[n];
    if (query.getStringField(1) != want.name || QString::fromStdString(query.getStringField(2)).toLower() != want.type ||
        query.getIntField(3) != want.not_null || query.getIntField(5) != want.key)
      return false;
  }
  return n == sizeof ours / sizeof ours[0];
}

// For example -3 gives 0 and 12000 gives 10000.
int KLinePackageIndex::BoundedCount(int count) { return count < 0 ? 0 : count > kMaxCount ? kMaxCount : count; }

KLinePackageInfo KLinePackageIndex::GetPackageInfo(int code) {
  KLinePackageInfo info;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!opened_) return info;
  try {
    CppSQLite3Statement statement = db_.compileStatement("SELECT id, version, count FROM kline_pkg_info WHERE id = ?");
    statement.bind(1, code);
    CppSQLite3Query query = statement.execQuery();
    if (!query.eof()) {
      info.version = common::s2ws(query.getStringField(1, ""));
      info.count = BoundedCount(query.getIntField(2, 0));
    }
    query.finalize();
  } catch (const CppSQLite3Exception&) {
    // The version may already be filled in when reading the count throws, so both are reset
    // together.
    info = KLinePackageInfo();  // a failed read counts as no row
  }
  return info;
}

// Takes no lock, since SetPackageInfo calls it with mutex_ held and std::mutex cannot be locked
// twice by one thread. A failed query reads as no row; the INSERT that follows is then refused by
// the primary key if the row does exist.
bool KLinePackageIndex::HasPackageInfo(int code) {
  try {
    CppSQLite3Statement statement = db_.compileStatement("SELECT count(*) FROM kline_pkg_info WHERE id = ?");
    statement.bind(1, code);
    CppSQLite3Query query = statement.execQuery();
    return !query.eof() && query.getIntField(0, 0) != 0;
  } catch (const CppSQLite3Exception&) {
    return false;
  }
}

void KLinePackageIndex::SetPackageInfo(int code, const KLinePackageInfo& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!opened_) return;
  const std::string version = common::ws2s(info.version);
  const int count = BoundedCount(info.count);
  try {
    if (HasPackageInfo(code)) {
      CppSQLite3Statement statement = db_.compileStatement("UPDATE kline_pkg_info SET version = ?, count = ? WHERE id = ?");
      statement.bind(1, version);
      statement.bind(2, count);
      statement.bind(3, code);
      statement.execDML();
    } else {
      CppSQLite3Statement statement = db_.compileStatement("INSERT INTO kline_pkg_info (id, version, count) VALUES (?, ?, ?)");
      statement.bind(1, code);
      statement.bind(2, version);
      statement.bind(3, count);
      statement.execDML();
    }
  } catch (const CppSQLite3Exception&) {
    // The load goes on; the next one counts as a version change again.
  }
}
