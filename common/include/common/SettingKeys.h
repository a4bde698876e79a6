#pragma once

// Every setting the client keeps in the settings store, with its one type
// and default: read and written with Get and Save, never through a key
// written out at the call.  The tables are the callers' (a user's section, a
// uid, ...); a value stored as text that is no value of the key's type reads
// as the default.
#include <string>

#include "common/SerializeManager.h"

namespace common {
namespace settings {

template <class T>
struct Key {
  std::wstring name;
  T fallback;
};

template <class T>
T Get(SerializeManager& store, const std::wstring& table, const Key<T>& key) {
  return store.GetValue<T>(table, key.name, key.fallback);
}

template <class T>
struct Same {
  using type = T;
};

// The value takes the key's type: a key is never written as another.
template <class T>
void Save(SerializeManager& store, const std::wstring& table, const Key<T>& key, const typename Same<T>::type& value) {
  store.SaveValue<T>(table, key.name, value);
}

// The same in the product's store, SinglePersistentInstance().
template <class T>
T Get(const std::wstring& table, const Key<T>& key) {
  return Get(SinglePersistentInstance(), table, key);
}
template <class T>
void Save(const std::wstring& table, const Key<T>& key, const typename Same<T>::type& value) {
  Save(SinglePersistentInstance(), table, key, value);
}

// The accounts signed in on this machine (table "GlobelUsers"), one key per
// uid: 1 for the account signed in last.
inline Key<int> SignedInLast(const std::wstring& uid) { return {uid, 0}; }
// An account's row (table: its uid).
inline const Key<std::wstring> kAccount{L"Account", L""};
inline const Key<bool> kRestorePassword{L"RestorePassword", false};
inline const Key<bool> kAutoLogin{L"AutoLogin", false};
inline const Key<bool> kMaskAutoLogin{L"MaskAutoLogin", false};
inline const Key<std::wstring> kNickname{L"Nickname", L""};
inline const Key<int> kSex{L"Sex", 0};
inline const Key<std::wstring> kPortrait{L"Portrait", L""};

// A user's own settings (table: the user's section).
inline const Key<bool> kSoundOn{L"SoundActive", true};
inline const Key<int> kMessageLevel{L"MessageLevel", 2};
inline const Key<bool> kShortcutsOn{L"ShortCutKeyActive", true};
// The main window's place; -10000 before it has one.
inline const Key<int> kMainX{L"Main_X", -10000};
inline const Key<int> kMainY{L"Main_Y", -10000};
inline const Key<int> kMainWidth{L"Main_Width", 1000};
inline const Key<int> kMainHeight{L"Main_Height", 600};
inline const Key<bool> kMainFirstShow{L"MainFirstShow", true};
// The mini news-flash window's place; -10000 before it has one.
inline const Key<bool> kMiniFirstShow{L"MinniFirstShow", true};
inline const Key<int> kMiniX{L"Min_X", -10000};
inline const Key<int> kMiniY{L"Min_Y", -10000};
inline const Key<int> kMiniWidth{L"Min_Width", 300};
inline const Key<int> kMiniHeight{L"Min_Height", 600};
// Whether the watch-list page shows its left list.
inline const Key<bool> kWatchListShown{L"OptionalPageVisible", true};
// The symbol the K-line page showed last; the Shanghai composite before any.
inline const Key<std::wstring> kKLineSymbol{L"OptionalCurrentsymbol", L"sh000001"};
// A question the user asked not to be asked again (its "Pormpt" key).
inline Key<bool> SkipQuestion(const std::wstring& question) { return {L"Pormpt" + question, false}; }
// A depth article the user has opened (table: the user's read marks).
inline Key<bool> ReadMark(unsigned long article) { return {std::to_wstring(article), false}; }

// The K-line page's state, kept for every user (table "USER_LAST_STATE").
inline const wchar_t kLastStateTable[] = L"USER_LAST_STATE";
inline const Key<int> kKLinePage{L"KLINE_PAGE", 1};
// Bits of what the chart shows; 1, the cross line, before any choice.
inline const Key<int> kKLineShowFlags{L"KLINE_SHOW_FLAG", 1};

}  // namespace settings
}  // namespace common
