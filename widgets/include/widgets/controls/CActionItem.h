#pragma once

#include <QString>
#include <QWidget>
#include <QWidgetAction>

#include "widgets/Export.h"

class QLabel;
class QPushButton;

// One menu entry: an icon button beside a text, styled by a built-in style
// sheet whose hover rules follow the "MouseHover" property.  The widget does
// not track the mouse; its owner calls SetBackgroundRole.
class FENNIMOR_EXPORT CActionContentWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CActionContentWidget(QWidget* parent = nullptr);
  ~CActionContentWidget() override;

  void SetContentText(const QString& text);
  QString GetContentText();
  // Light look, one icon.
  void SetItemIcon(const QString& icon);
  // Dark look for item flag 1, compact dark look for flag 2; other flags
  // keep the style sheet.
  void SetItemIcon(const QString& normal, const QString& hover);
  // Light look with a hover icon; the third picture has no place in it.
  void SetItemIcon(const QString& normal, const QString& hover, const QString& third);
  void SetBackgroundRole(bool hover);
  // 1: 140 × 36 entries; 2: 22 px high entries with a 22 × 22 icon.
  void SetItemFlag(int flag);

 signals:
  void IconClicked();

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int m_itemFlag = 1;
  QWidget* m_contentWidget = nullptr;
  QPushButton* m_iconButton = nullptr;
  QLabel* m_textLabel = nullptr;
};

// A menu action shown as a CActionContentWidget.  A click on its icon
// triggers it and closes the menu it was created for.
class FENNIMOR_EXPORT CActionItem : public QWidgetAction {
  Q_OBJECT
  Q_PROPERTY(bool m_Hover READ IsMHover WRITE SetMHover)

 public:
  explicit CActionItem(const QString& text = QString(), QWidget* parent = nullptr, int flag = 1);
  ~CActionItem() override;

  void SetContentText(const QString& text);
  void SetItemIcon(const QString& icon);
  void SetItemIcon(const QString& normal, const QString& hover);
  void SetItemIcon(const QString& normal, const QString& hover, const QString& third);
  void SetToolTip(const QString& tip);
  QWidget* contentWidget() const;
  bool IsMHover() const;
  void SetMHover(bool hover);

 protected:
  QWidget* createWidget(QWidget* parent) override;
  void deleteWidget(QWidget* widget) override;

 private:
  FENNIMOR_NO_EXPORT void IconClickedSlots();

  bool m_hover = false;
  CActionContentWidget* m_content = nullptr;
  QWidget* m_menu = nullptr;
};

// Menu actions that show a selected or unselected dot before their text.
class FENNIMOR_EXPORT SwitchAction : public QWidgetAction {
 public:
  SwitchAction(bool selected, QObject* parent);
  ~SwitchAction() override;

 protected:
  QWidget* createWidget(QWidget* parent) override;

 private:
  bool m_selected;
};

class FENNIMOR_EXPORT FuquanAction : public QWidgetAction {
 public:
  FuquanAction(bool selected, QObject* parent);
  ~FuquanAction() override;

 protected:
  QWidget* createWidget(QWidget* parent) override;

 private:
  bool m_selected;
};
