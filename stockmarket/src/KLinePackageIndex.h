#pragma once
// Per symbol, which version of the static K-line packages the local package
// files belong to and how many packages it had: one row per request code in
// "trace.db" beside the symbol's package files.
#include <mutex>
#include <string>

#include "common/CppSQLite3.h"
#include "stockmarket/KLineTypes.h"

class KLinePackageIndex {
 public:
  // Far more packages than any symbol's history fills; a count from the
  // meta file or from the file is bounded to 0..kMaxCount both ways.
  static constexpr int kMaxCount = 10000;

  explicit KLinePackageIndex(const wchar_t* symbol);
  ~KLinePackageIndex();
  KLinePackageIndex(const KLinePackageIndex&) = delete;
  KLinePackageIndex& operator=(const KLinePackageIndex&) = delete;

  bool IsOpened() const { return opened_; }
  // The row of the request code; an empty version and 0 without one, and
  // when the index is not open or the read fails.  A table of another shape
  // than ours is made afresh on open (its rows are lost).
  KLinePackageInfo GetPackageInfo(int code);
  // Inserts or replaces the row of the request code; nothing when the index
  // is not open.
  void SetPackageInfo(int code, const KLinePackageInfo& info);

  // <K-line folder of the symbol>/trace.db; empty for a symbol that may not
  // name a file.
  static std::wstring IndexPath(const wchar_t* symbol);

 private:
  bool Open(const wchar_t* symbol);
  bool HasPackageInfo(int code);
  bool HasOurShape();
  static int BoundedCount(int count);

  std::mutex mutex_;
  bool opened_ = false;
  CppSQLite3DB db_;
};
