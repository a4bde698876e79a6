#pragma once

// A thin C++ layer over libsqlite3 with the class names the system uses:
// open, execute, query and step, table test, close, parameter binding, and
// an exception that carries SQLite's error code and message.  Only this
// layer throws; its users catch CppSQLite3Exception.
#include <string>

#include "common/Export.h"

struct sqlite3;
struct sqlite3_stmt;

class TALLOMIR_EXPORT CppSQLite3Exception {
 public:
  CppSQLite3Exception(int code, const std::string& message);
  int errorCode() const { return code_; }
  const char* errorMessage() const { return message_.c_str(); }
  // True for SQLITE_CORRUPT and SQLITE_NOTADB: the file itself is damaged or
  // no database, as opposed to busy, locked or unreadable.
  bool isCorruption() const;

 private:
  int code_;
  std::string message_;
};

// A prepared statement that yields rows; neither copied nor moved.
class TALLOMIR_EXPORT CppSQLite3Query {
 public:
  CppSQLite3Query() = default;
  CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof);
  CppSQLite3Query(const CppSQLite3Query&) = delete;
  CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
  ~CppSQLite3Query();

  bool eof() const { return eof_; }
  void nextRow();
  int numFields() const;
  // The column as UTF-8 text; `null_value` for SQL NULL.
  std::string getStringField(int field, const char* null_value = "") const;
  int getIntField(int field, int null_value = 0) const;
  void finalize();

 private:
  void check() const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool eof_ = true;
};

// A statement with "?" parameters, bound from 1; neither copied nor moved.
class TALLOMIR_EXPORT CppSQLite3Statement {
 public:
  CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt);
  CppSQLite3Statement(const CppSQLite3Statement&) = delete;
  CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
  ~CppSQLite3Statement();

  void bind(int param, const std::string& text);
  void bind(int param, int value);
  // Runs a statement without rows; the number of changed rows.
  int execDML();
  // Runs it as a query; the statement is handed over to the query.
  CppSQLite3Query execQuery();

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

class TALLOMIR_EXPORT CppSQLite3DB {
 public:
  CppSQLite3DB();
  ~CppSQLite3DB();
  CppSQLite3DB(const CppSQLite3DB&) = delete;
  CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

  // Opens (creating when missing) the database file, path in UTF-8.
  void open(const char* file);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  bool tableExists(const char* table);
  int execDML(const char* sql);
  CppSQLite3Query execQuery(const char* sql);
  CppSQLite3Statement compileStatement(const char* sql);

  // An identifier in double quotes, inner double quotes doubled.
  static std::string quoteIdentifier(const std::string& name);

 private:
  void checkDB() const;
  sqlite3* db_ = nullptr;
  int busy_ms_ = 2000;
};
