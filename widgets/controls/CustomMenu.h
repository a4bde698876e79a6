#pragma once
// Menus and entries of the menu combo button (internal to the library).

#include <QLabel>
#include <QPointer>
#include <QMenu>
#include <QString>
#include <QWidgetAction>

class QPushButton;
class QRadioButton;
class QMouseEvent;

// A QMenu that style sheets can address by its class name.
class CComboxMenu : public QMenu {
  Q_OBJECT

 public:
  explicit CComboxMenu(QWidget* parent = nullptr);

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

// A label that reports every mouse press.
class CCustomLabel : public QLabel {
  Q_OBJECT

 public:
  explicit CCustomLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  explicit CCustomLabel(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

 signals:
  void Clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// One option of a menu.  Kinds: 0 a pressable label, 1 a radio button,
// 2 a push button, 3 a plain text entry drawn by the menu itself.
class CCustomAction : public QWidgetAction {
  Q_OBJECT

 public:
  enum Kind { LabelKind = 0, RadioKind = 1, ButtonKind = 2, PlainKind = 3 };

  CCustomAction(int kind, QObject* parent);
  ~CCustomAction() override;

  // Takes id, parent id (decimal texts) and name of a sub-entry record.
  void SetInfo(const QString& id, const QString& parentId, const QString& name);
  int GetId() const { return m_id; }
  int GetParentId() const { return m_parentId; }
  QString GetText() const { return m_text; }
  int GetKind() const { return m_kind; }

 signals:
  void CustomClicked(CCustomAction* action);

 protected:
  QWidget* createWidget(QWidget* parent) override;

 private:
  QPointer<QWidget> m_controlWidget;
  QPushButton* m_button = nullptr;
  CCustomLabel* m_label = nullptr;
  QRadioButton* m_radio = nullptr;
  int m_id = 0;
  int m_parentId = 0;
  QString m_text;
  int m_kind;
};
