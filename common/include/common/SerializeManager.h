#pragma once

// The per-user key/value settings store: named tables of text pairs in one
// SQLite file under the product's "Persistent" folder, read whole into memory
// at open and written through on every save.  Safe for many threads.
#include <locale>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "common/CppSQLite3.h"
#include "common/Export.h"

namespace common {

class TALLOMIR_EXPORT SerializeManager {
 public:
  // The product's database, "Quorvane.db".
  SerializeManager();
  // The database "<name>.db" (an empty name: the product's).
  explicit SerializeManager(const std::wstring& name);
  ~SerializeManager();
  SerializeManager(const SerializeManager&) = delete;
  SerializeManager& operator=(const SerializeManager&) = delete;

  // A copy of the table (empty when it does not exist).
  std::map<std::wstring, std::wstring> GetValues(const std::wstring& table);
  // DeleteKey and DeleteTable have no caller outside Tallomir; tests above
  // start from an empty store with common::testing::ClearSettingsForTest.
  TALLOMIR_NO_EXPORT void DeleteKey(const std::wstring& table, const std::wstring& key);
  TALLOMIR_NO_EXPORT void DeleteTable(const std::wstring& table);
  // Drops every table (what ClearSettingsForTest does through the seam).
  TALLOMIR_NO_EXPORT void DeleteAllTables();

  // Typed access: values are stored as their text (an int in decimal, a bool
  // as "1" or "0", a wide string unchanged).
  // Stored text that is not a value of T gives the default.
  template <class T>
  T GetValue(const std::wstring& table, const std::wstring& key, const T& default_value) {
    std::wstring name = table;
    T value = default_value;
    TryS2T<T>(GetValueImpl(name, key, T2S(default_value)), value);
    return value;
  }
  template <class T>
  void SaveValue(const std::wstring& table, const std::wstring& key, const T& value) {
    SaveValueImpl(table, key, T2S(value));
  }

  // Text literals are wide strings.
  std::wstring GetValue(const std::wstring& table, const std::wstring& key, const wchar_t* default_value);
  void SaveValue(const std::wstring& table, const std::wstring& key, const wchar_t* value);

  template <class T>
  static std::wstring T2S(const T& value) {
    std::wostringstream out;
    out.imbue(std::locale::classic());  // no digit grouping whatever the process locale
    out << value;
    return out.str();
  }
  // Text that is not a value of T gives T's zero value.
  template <class T>
  static T S2T(const std::wstring& text) {
    std::wistringstream in(text);
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    return in.fail() ? T{} : value;
  }
  // Reads `text` into `value`; false (value untouched) when it is not a value of T.
  template <class T>
  static bool TryS2T(const std::wstring& text, T& value) {
    std::wistringstream in(text);
    in.imbue(std::locale::classic());
    T parsed{};
    in >> parsed;
    if (in.fail()) return false;
    value = parsed;
    return true;
  }

  // The database file of this store (UTF-8).
  std::string FilePath() const { return path_; }

 private:
  std::wstring GetValueImpl(std::wstring& table, const std::wstring& key, const std::wstring& default_text);
  void SetValueImpl(const std::wstring& table, const std::wstring& key, const std::wstring& text);
  void SaveValueImpl(const std::wstring& table, const std::wstring& key, const std::wstring& text);
  bool IsFindKey(const std::wstring& table, const std::wstring& key);
  void OpenSerialize(const std::wstring& name);
  void LoadAll();
  void SetAside(const std::string& reason);

  CppSQLite3DB db_;
  std::mutex mutex_;
  std::map<std::wstring, std::map<std::wstring, std::wstring>> cache_;
  std::string path_;
};

template <>
std::wstring SerializeManager::T2S<std::wstring>(const std::wstring& value);
template <>
inline std::wstring SerializeManager::S2T<std::wstring>(const std::wstring& text) {
  return text;
}
template <>
inline bool SerializeManager::TryS2T<std::wstring>(const std::wstring& text, std::wstring& value) {
  value = text;
  return true;
}
template <>
inline std::wstring SerializeManager::T2S<bool>(const bool& value) {
  return value ? L"1" : L"0";
}

inline std::wstring SerializeManager::GetValue(const std::wstring& table, const std::wstring& key,
                                               const wchar_t* default_value) {
  return GetValue<std::wstring>(table, key, std::wstring(default_value ? default_value : L""));
}
inline void SerializeManager::SaveValue(const std::wstring& table, const std::wstring& key, const wchar_t* value) {
  SaveValue<std::wstring>(table, key, std::wstring(value ? value : L""));
}

// The process-wide store of the product's database.
TALLOMIR_EXPORT SerializeManager& SinglePersistentInstance();
// A second process-wide store, opened with the first call's name.
TALLOMIR_NO_EXPORT SerializeManager& PersistentInstance(const std::wstring& name);

}  // namespace common
