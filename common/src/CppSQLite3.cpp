/*
 * Wraps the SQLite C interface in objects that own their handles and turn failing result codes
 * into exceptions. The connection compiles SQL into a statement, which is bound and then either
 * run for its change count or turned into a query. The query takes over the compiled handle with
 * its first step already made, so callers test eof before reading fields and call nextRow between
 * rows. Parameters count from 1, fields from 0.
 */
#include "common/CppSQLite3.h"

#include <sqlite3.h>
#include <utility>

namespace {

// With a connection, code and text are its latest error, so this must run before another call on
// it replaces them; rc counts only without one.
[[noreturn]] void Throw(sqlite3* db, int rc) {
  throw CppSQLite3Exception(db ? sqlite3_extended_errcode(db) : rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

}  // namespace

CppSQLite3Exception::CppSQLite3Exception(int code, const std::string& message) : code_(code), message_(message) {}

// Extended codes keep the primary code in their low byte: 267 & 0xFF is 11, SQLITE_CORRUPT.
bool CppSQLite3Exception::isCorruption() const {
  const int primary = code_ & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// ---- query ----

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof) : db_(db), stmt_(stmt), eof_(eof) {}

CppSQLite3Query::~CppSQLite3Query() { finalize(); }

void CppSQLite3Query::check() const {
  if (!stmt_) throw CppSQLite3Exception(SQLITE_MISUSE, "query is finalized");
}

void CppSQLite3Query::nextRow() {
  check();
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE) {
    eof_ = true;
  } else if (rc != SQLITE_ROW) {
    // Set before throwing too, so a loop that tests eof ends after a failure.
    eof_ = true;
    Throw(db_, rc);
  }
}

int CppSQLite3Query::numFields() const {
  check();
  return sqlite3_column_count(stmt_);
}

std::string CppSQLite3Query::getStringField(int field, const char* null_value) const {
  check();
  if (field < 0 || field >= sqlite3_column_count(stmt_)) throw CppSQLite3Exception(SQLITE_RANGE, "invalid field index");
  if (sqlite3_column_type(stmt_, field) == SQLITE_NULL) return null_value ? null_value : "";
  const auto* text = sqlite3_column_text(stmt_, field);
  // Asked after the text call, which may convert the value: the size is then that of the UTF-8
  // form, and embedded zero bytes are kept.
  const int bytes = sqlite3_column_bytes(stmt_, field);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

int CppSQLite3Query::getIntField(int field, int null_value) const {
  check();
  if (field < 0 || field >= sqlite3_column_count(stmt_)) throw CppSQLite3Exception(SQLITE_RANGE, "invalid field index");
  if (sqlite3_column_type(stmt_, field) == SQLITE_NULL) return null_value;
  return sqlite3_column_int(stmt_, field);
}

// May be called repeatedly; with the handle null, later reads throw from check() instead of
// reaching SQLite.
void CppSQLite3Query::finalize() {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  eof_ = true;
}

// ---- statement ----

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

CppSQLite3Statement::~CppSQLite3Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

void CppSQLite3Statement::bind(int param, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so callers may pass a temporary, as tableExists
  // does.
  const int rc = sqlite3_bind_text(stmt_, param, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) Throw(db_, rc);
}

void CppSQLite3Statement::bind(int param, int value) {
  const int rc = sqlite3_bind_int(stmt_, param, value);
  if (rc != SQLITE_OK) Throw(db_, rc);
}

int CppSQLite3Statement::execDML() {
  const int rc = sqlite3_step(stmt_);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    sqlite3_reset(stmt_);
    Throw(db_, rc);
  }
  const int changes = sqlite3_changes(db_);
  // The reset allows another run; bound values stay until they are bound anew.
  sqlite3_reset(stmt_);
  return changes;
}

CppSQLite3Query CppSQLite3Statement::execQuery() {
  // Ownership moves to the query, so this statement's destructor finalizes nothing and the
  // statement cannot be run again.
  sqlite3_stmt* stmt = std::exchange(stmt_, nullptr);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return CppSQLite3Query(db_, stmt, rc == SQLITE_DONE);
  sqlite3_finalize(stmt);
  Throw(db_, rc);
}

// ---- database ----

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB() { close(); }

void CppSQLite3DB::open(const char* file) {
  close();
  const int rc = sqlite3_open_v2(file, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, so its error is copied before
    // close() gives the handle up.
    const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    close();
    throw CppSQLite3Exception(code, message);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_ms_);
}

void CppSQLite3DB::close() {
  // With statements still unfinalized, the v2 form delays the real close until the last of them is
  // finalized.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void CppSQLite3DB::checkDB() const {
  if (!db_) throw CppSQLite3Exception(SQLITE_MISUSE, "database not open");
}

CppSQLite3Statement CppSQLite3DB::compileStatement(const char* sql) {
  checkDB();
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) Throw(db_, rc);
  // SQL holding only blanks or comments compiles successfully to no statement.
  if (!stmt) throw CppSQLite3Exception(SQLITE_MISUSE, "empty statement");
  return CppSQLite3Statement(db_, stmt);
}

int CppSQLite3DB::execDML(const char* sql) {
  checkDB();
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw CppSQLite3Exception(sqlite3_extended_errcode(db_), message);
  }
  return sqlite3_changes(db_);
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* sql) { return compileStatement(sql).execQuery(); }

bool CppSQLite3DB::tableExists(const char* table) {
  CppSQLite3Statement stmt = compileStatement("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?");
  stmt.bind(1, std::string(table ? table : ""));
  CppSQLite3Query q = stmt.execQuery();
  return !q.eof() && q.getIntField(0) > 0;
}

// Doubles inner quotes, so a"b becomes "a""b" and stays one identifier.
std::string CppSQLite3DB::quoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}
