/*
 * Keeps text values by table and key, mirrored in memory and in an SQLite file. Opening loads the
 * tables into cache_; reads are answered from that cache alone, while writes change the cache
 * first and then the database. mutex_ covers both. LoadAll, SetAside, SetValueImpl and IsFindKey
 * take no lock themselves, because they are called by methods that already hold it and a
 * std::mutex must not be locked twice by one thread. SQLite errors are logged and go no further.
 */
#include "common/SerializeManager.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "base/ProgramLog.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "TestSeam.h"
#include "WideText.h"

namespace common {
namespace {

using widetext::Utf8;
using widetext::Wide;

void Log(const wchar_t* format, const CppSQLite3Exception& e) {
  WriteProgramLogNoMask(format, Wide(e.errorMessage()).c_str());
}

// A table name cannot be bound as a statement parameter, so it goes into the SQL text quoted; keys
// and values are bound.
std::string Quoted(const std::wstring& table) { return CppSQLite3DB::quoteIdentifier(Utf8(table)); }

}  // namespace

template <>
std::wstring SerializeManager::T2S<std::wstring>(const std::wstring& value) {
  return value;
}

SerializeManager::SerializeManager() { OpenSerialize(std::wstring()); }

SerializeManager::SerializeManager(const std::wstring& name) { OpenSerialize(name); }

SerializeManager::~SerializeManager() { db_.close(); }

void SerializeManager::OpenSerialize(const std::wstring& name) {
  std::lock_guard<std::mutex> guard(mutex_);
  const std::wstring folder = GetPersistentFolder(L"Quorvane", true);
  // An empty name gives "Quorvane.db" in the folder, "user" gives "user.db".
  path_ = Utf8(folder + L"/" + (name.empty() ? std::wstring(L"Quorvane") : name) + L".db");
  try {
    db_.open(path_.c_str());
    LoadAll();
  } catch (const CppSQLite3Exception& e) {
    Log(L"初始化持久化失败：%s", e);
    // Only a file that is no database (or a damaged one) is set aside; a
    // busy, locked or unreadable database is left alone for the next start.
    if (e.isCorruption()) SetAside(e.errorMessage());
  }
}

void SerializeManager::LoadAll() {
  std::vector<std::string> tables;
  {
    CppSQLite3Query q = db_.execQuery("SELECT name FROM sqlite_master WHERE type='table'");
    for (; !q.eof(); q.nextRow()) tables.push_back(q.getStringField(0));
  }
  for (const std::string& table : tables) {
    // The entry is made even for a table without rows or with fewer than two columns, so
    // DeleteAllTables drops that table too.
    auto& map = cache_[Wide(table)];
    CppSQLite3Query q = db_.execQuery(("SELECT * FROM " + CppSQLite3DB::quoteIdentifier(table)).c_str());
    if (q.numFields() < 2) continue;
    // Columns are taken by position, key first. SaveValueImpl creates tables without a unique
    // constraint, so a key can be repeated: rows (a, 1) and (a, 2) load as 1.
    for (; !q.eof(); q.nextRow()) map.emplace(Wide(q.getStringField(0)), Wide(q.getStringField(1)));  // first wins
  }
}

void SerializeManager::SetAside(const std::string& reason) {
  // Closed before the rename, so that the open below starts a new file at path_ while the old
  // content stays under the stamped name. What LoadAll had read so far remains in the cache.
  db_.close();
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string aside = path_ + ".corrupt-" + stamp;
  if (std::rename(path_.c_str(), aside.c_str()) != 0) {
    WriteProgramLogNoMask(L"初始化持久化失败：%s", Wide(reason + " (could not set the file aside)").c_str());
    return;
  }
  try {
    db_.open(path_.c_str());
  } catch (const CppSQLite3Exception& e) {
    Log(L"初始化持久化失败：%s", e);
  }
}

std::map<std::wstring, std::wstring> SerializeManager::GetValues(const std::wstring& table) {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto it = cache_.find(table);
  // A copy, so the caller may use it after the lock is released.
  return it == cache_.end() ? std::map<std::wstring, std::wstring>() : it->second;
}

std::wstring SerializeManager::GetValueImpl(std::wstring& table, const std::wstring& key,
                                            const std::wstring& default_text) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (table.empty() || key.empty()) return default_text;
  const auto t = cache_.find(table);
  if (t == cache_.end()) return default_text;
  const auto k = t->second.find(key);
  // A stored empty text is returned as it is; the default stands in only for a missing key.
  return k == t->second.end() ? default_text : k->second;
}

// The caller must hold mutex_. An empty table or key is ignored.
void SerializeManager::SetValueImpl(const std::wstring& table, const std::wstring& key, const std::wstring& text) {
  if (table.empty() || key.empty()) return;
  cache_[table][key] = text;
}

void SerializeManager::SaveValueImpl(const std::wstring& table, const std::wstring& key, const std::wstring& text) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The cache comes first: if the database write fails, this run still reads the new value.
  SetValueImpl(table, key, text);
  try {
    // SetValueImpl passes over an empty table in silence; throwing here sends the case to the log
    // below.
    if (table.empty()) throw CppSQLite3Exception(1, "empty table name");
    const std::string name = Quoted(table);
    if (!db_.tableExists(Utf8(table).c_str())) {
      db_.execDML(("CREATE TABLE IF NOT EXISTS " + name + " (key TEXT NOT NULL, value TEXT NOT NULL)").c_str());
    }
    // The database is asked, not the cache: SetValueImpl has just put the key there, so the cache
    // cannot tell a new key from an old one.
    if (IsFindKey(table, key)) {
      CppSQLite3Statement update = db_.compileStatement(("UPDATE " + name + " SET value=? WHERE key=?").c_str());
      update.bind(1, Utf8(text));
      update.bind(2, Utf8(key));
      update.execDML();
    } else {
      CppSQLite3Statement insert = db_.compileStatement(("INSERT INTO " + name + " (key, value) VALUES (?, ?)").c_str());
      insert.bind(1, Utf8(key));
      insert.bind(2, Utf8(text));
      insert.execDML();
    }
  } catch (const CppSQLite3Exception& e) {
    Log(L"保存持久化值失败：%s", e);
  }
}

bool SerializeManager::IsFindKey(const std::wstring& table, const std::wstring& key) {
  try {
    CppSQLite3Statement find = db_.compileStatement(("SELECT 1 FROM " + Quoted(table) + " WHERE key=? LIMIT 1").c_str());
    find.bind(1, Utf8(key));
    return !find.execQuery().eof();
  } catch (const CppSQLite3Exception& e) {
    Log(L"查询持久化值失败：%s", e);
    // A failed query counts as not found.
    return false;
  }
}

void SerializeManager::DeleteKey(const std::wstring& table, const std::wstring& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto t = cache_.find(table);
  // The table's own entry stays even when its last key goes.
  if (t != cache_.end()) t->second.erase(key);
  try {
    CppSQLite3Statement del = db_.compileStatement(("DELETE FROM " + Quoted(table) + " WHERE key=?").c_str());
    del.bind(1, Utf8(key));
    del.execDML();
  } catch (const CppSQLite3Exception& e) {
    Log(L"删除持久化数据失败：%s", e);
  }
}

void SerializeManager::DeleteTable(const std::wstring& table) {
  std::lock_guard<std::mutex> guard(mutex_);
  cache_.erase(table);
  try {
    db_.execDML(("DROP TABLE " + Quoted(table)).c_str());
  } catch (const CppSQLite3Exception& e) {
    Log(L"删除持久化表失败：%s", e);
  }
}

void SerializeManager::DeleteAllTables() {
  std::vector<std::wstring> tables;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& table : cache_) tables.push_back(table.first);
  }
  // Runs without the lock, which DeleteTable takes itself. Working from copied names also keeps
  // the loop clear of the entries being erased.
  for (const std::wstring& table : tables) DeleteTable(table);
}

SerializeManager& SinglePersistentInstance() {
  static SerializeManager store;
  return store;
}

// The name counts on the first call only, when the static is built; later calls get the same
// store.
SerializeManager& PersistentInstance(const std::wstring& name) {
  static SerializeManager store(name);
  return store;
}

namespace seam {
void ClearSettings() { SinglePersistentInstance().DeleteAllTables(); }
}  // namespace seam

}  // namespace common
