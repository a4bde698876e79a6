/*
 * Creates keyboard shortcuts on widgets by event number and keeps track of them. The constructor
 * fills m_events with one creator per event; AttachShortKey picks the creator, which makes a
 * QShortcut owned by the widget and records it in m_shortcuts. An entry goes when DetachShortKey
 * deletes its shortcut, or through Forget when the shortcut dies with its widget. The user's
 * switch is read at each key press, not when attaching.
 */
#include "widgets/settings/ShortCutKey.h"

#include <QShortcut>
#include <QWidget>

#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "widgets/settings/UserSection.h"

namespace Fennimor {

ShortCutKey::ShortCutKey(QObject* parent) : QObject(parent) { InitShortCutKey(); }

ShortCutKey::~ShortCutKey() {
  // The shortcuts stay with their widgets; only stop hearing about them.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Cuts just the connections to this object. The activated handlers have the shortcut itself as
  // context, so the keys go on working.
  for (const Entry& entry : m_shortcuts) QObject::disconnect(entry.shortcut, nullptr, this, nullptr);
  m_shortcuts.clear();
}

void ShortCutKey::InitShortCutKey() {
  // Several events share a key: 11, 12 and 16 are Return, 13 and 24 are F6. On one widget the
  // first of them to be attached takes the key.
  const std::pair<int, int> table[] = {
      {1, Qt::Key_Insert},    {2, Qt::Key_Delete},          {3, Qt::Key_Escape},         {4, Qt::Key_Backspace},
      {5, Qt::CTRL + Qt::Key_K}, {6, Qt::CTRL + Qt::Key_M}, {7, Qt::CTRL + Qt::Key_S},   {8, Qt::Key_F3},
      {9, Qt::Key_F4},        {10, Qt::Key_F5},             {11, Qt::Key_Return},        {12, Qt::Key_Return},
      {13, Qt::Key_F6},       {14, Qt::Key_F7},             {19, Qt::Key_F10},           {15, Qt::Key_Enter},
      {16, Qt::Key_Return},   {17, Qt::Key_PageUp},         {18, Qt::Key_PageDown},      {20, Qt::Key_Left},
      {21, Qt::Key_Right},    {22, Qt::Key_Up},             {23, Qt::Key_Down},          {24, Qt::Key_F6},
  };
  for (const auto& [event, key] : table) {
    const QKeySequence keys(key);
    m_events.emplace(static_cast<SHORTCUTKEY_EVENT>(event),
                     [this, keys](QWidget* widget, Callback callback, Qt::ShortcutContext context) {
                       CreaterShortCut(keys, widget, std::move(callback), context);
                     });
  }
}

void ShortCutKey::AttachShortKey(SHORTCUTKEY_EVENT event, QWidget* widget, Callback callback,
                                 Qt::ShortcutContext context) {
  // Held through the creator call below, since CreaterShortCut and FindShortCut use m_shortcuts
  // without locking.
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!widget || event == SHORTCUTKEY_NONE) return;
  const auto found = m_events.find(event);
  if (found == m_events.end()) return;
  found->second(widget, std::move(callback), context);
}

void ShortCutKey::CreaterShortCut(QKeySequence keys, QWidget* widget, Callback callback,
                                  Qt::ShortcutContext context) {
  // A second request for the same widget and key is dropped along with its callback: after event
  // 11, event 16 changes nothing.
  if (FindShortCut(widget, keys)) return;
  // The widget becomes the parent, so deleting the widget deletes the shortcut.
  auto* shortcut = new QShortcut(keys, widget, nullptr, nullptr, context);
  m_shortcuts.push_back({widget, keys, shortcut});
  // An entry lives exactly as long as its shortcut, whoever deletes it.
  connect(shortcut, &QObject::destroyed, this, &ShortCutKey::Forget, Qt::DirectConnection);
  connect(shortcut, &QShortcut::activated, shortcut, [callback] {
    const bool on = common::settings::Get(settings::UserSection(), common::settings::kShortcutsOn);
    // Calling an empty std::function would throw, so the callback is tested too.
    if (on && callback) callback(true);
  });
}

QShortcut* ShortCutKey::FindShortCut(QWidget* widget, const QKeySequence& keys) {
  for (const Entry& entry : m_shortcuts)
    if (entry.widget == widget && entry.keys == keys) return entry.shortcut;
  return nullptr;
}

// By the time destroyed is emitted the QShortcut part is already gone, so the pointer may be
// compared but not used.
void ShortCutKey::Forget(QObject* shortcut) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (auto it = m_shortcuts.begin(); it != m_shortcuts.end(); ++it) {
    if (it->shortcut == shortcut) {
      m_shortcuts.erase(it);
      return;
    }
  }
}

// Removes one widget's shortcuts, or the whole registry's when widget is null. Entries are taken
// out under the lock and the shortcuts deleted after it is released.
void ShortCutKey::DetachShortKey(QWidget* widget) {
  std::vector<QShortcut*> doomed;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto it = m_shortcuts.begin(); it != m_shortcuts.end();) {
      if (!widget || it->widget == widget) {
        // The entry is erased here, so Forget has nothing left to do when the shortcut is deleted.
        QObject::disconnect(it->shortcut, &QObject::destroyed, this, &ShortCutKey::Forget);
        doomed.push_back(it->shortcut);
        it = m_shortcuts.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (QShortcut* shortcut : doomed) delete shortcut;
}

ShortCutKey& ShortCutKeyInit() {
  // Created on the first call and never deleted, so it is still there for widgets destroyed late
  // at program exit.
  static ShortCutKey* registry = new ShortCutKey(nullptr);
  return *registry;
}

}  // namespace Fennimor
