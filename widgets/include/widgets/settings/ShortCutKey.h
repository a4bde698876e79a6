#pragma once

#include <map>
#include <mutex>
#include <vector>

#include <QKeySequence>
#include <QObject>

#include <boost/function.hpp>

#include "widgets/Export.h"

class QShortcut;
class QWidget;

namespace Fennimor {

// The client's shortcut events; each maps to one key sequence.  0 is none.
enum SHORTCUTKEY_EVENT {
  SHORTCUTKEY_NONE = 0,
  SHORTCUTKEY_INSERT = 1,
  SHORTCUTKEY_DELETE = 2,
  SHORTCUTKEY_ESCAPE = 3,
  SHORTCUTKEY_BACKSPACE = 4,
  SHORTCUTKEY_CTRL_K = 5,
  SHORTCUTKEY_CTRL_M = 6,
  SHORTCUTKEY_CTRL_S = 7,
  SHORTCUTKEY_F3 = 8,
  SHORTCUTKEY_F4 = 9,
  SHORTCUTKEY_F5 = 10,
  SHORTCUTKEY_RETURN_LIST = 11,
  SHORTCUTKEY_RETURN_CHART = 12,
  SHORTCUTKEY_F6 = 13,
  SHORTCUTKEY_F7 = 14,
  SHORTCUTKEY_ENTER = 15,
  SHORTCUTKEY_RETURN = 16,
  SHORTCUTKEY_PAGEUP = 17,
  SHORTCUTKEY_PAGEDOWN = 18,
  SHORTCUTKEY_F10 = 19,
  SHORTCUTKEY_LEFT = 20,
  SHORTCUTKEY_RIGHT = 21,
  SHORTCUTKEY_UP = 22,
  SHORTCUTKEY_DOWN = 23,
  SHORTCUTKEY_F6_QUOTE = 24,
};

// The registry of the client's shortcuts: one QShortcut per widget and key
// sequence, whose callback runs only while the signed-in user's
// "ShortCutKeyActive" switch is on.
class FENNIMOR_EXPORT ShortCutKey : public QObject {
  Q_OBJECT

 public:
  using Callback = boost::function<void(bool)>;

  explicit ShortCutKey(QObject* parent = nullptr);
  ~ShortCutKey() override;

  // A null widget, event 0 or an unknown event attach nothing; a widget that
  // already has the key keeps its first callback.
  void AttachShortKey(SHORTCUTKEY_EVENT event, QWidget* widget, Callback callback, Qt::ShortcutContext context);
  // Deletes the shortcuts of `widget`; a null widget deletes all of them.
  void DetachShortKey(QWidget* widget);

 private:
  struct FENNIMOR_NO_EXPORT Entry {
    QWidget* widget;
    QKeySequence keys;
    QShortcut* shortcut;
  };
  using Creator = boost::function<void(QWidget*, Callback, Qt::ShortcutContext)>;

  FENNIMOR_NO_EXPORT void CreaterShortCut(QKeySequence keys, QWidget* widget, Callback callback, Qt::ShortcutContext context);
  FENNIMOR_NO_EXPORT QShortcut* FindShortCut(QWidget* widget, const QKeySequence& keys);
  FENNIMOR_NO_EXPORT void InitShortCutKey();
  FENNIMOR_NO_EXPORT void Forget(QObject* shortcut);

  std::vector<Entry> m_shortcuts;
  std::map<SHORTCUTKEY_EVENT, Creator> m_events;
  std::recursive_mutex m_mutex;
};

// The process-wide registry, created on first use.
FENNIMOR_EXPORT ShortCutKey& ShortCutKeyInit();

}  // namespace Fennimor
