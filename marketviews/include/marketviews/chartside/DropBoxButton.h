#pragma once
// A tab-like selector: a read-only text showing the current choice and a
// button that drops down a menu of texts, each with an integer value.
#include <QMap>
#include <QWidget>

#include "marketviews/Export.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

class CHARVELLA_EXPORT DropBoxButton : public QWidget {
  Q_OBJECT

 public:
  explicit DropBoxButton(QWidget* parent = nullptr);
  ~DropBoxButton() override;

  // A text already added keeps its first value.
  void AddItem(const QString& text, int value);
  void SetText(const QString& text);
  QString Text() const;
  // 0 normal, 1 hovered, 2 selected ("ButtonState" for the skin).
  void SetButtonState(int state);
  int ButtonState() const;
  // Chooses the item of the value; nothing for an unknown one.
  void Select(int value);
  QMenu* Menu() const { return m_menu; }
  QPushButton* DropButton() const { return m_button; }
  QLineEdit* LineEdit() const { return m_edit; }

 signals:
  void CurrentSelected(int value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void OnItemTriggered();
  void DropDown();

  QLineEdit* m_edit = nullptr;
  QPushButton* m_button = nullptr;
  QMenu* m_menu = nullptr;
  QWidget* m_frame = nullptr;
  QMap<QString, int> m_values;
  QMap<int, QAction*> m_actions;
};
