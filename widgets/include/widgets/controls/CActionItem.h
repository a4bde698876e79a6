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
  FENNIMOR_NO_EXPORT explicit CActionContentWidget(QWidget* parent = nullptr);
  FENNIMOR_NO_EXPORT ~CActionContentWidget() override;

  FENNIMOR_NO_EXPORT void SetContentText(const QString& text);
  FENNIMOR_NO_EXPORT QString GetContentText();
  // Light look, one icon.
  FENNIMOR_NO_EXPORT void SetItemIcon(const QString& icon);
  // Dark look for item flag 1, compact dark look for flag 2; other flags
  // keep the style sheet.
  FENNIMOR_NO_EXPORT void SetItemIcon(const QString& normal, const QString& hover);
  // Light look with a hover icon; the third picture has no place in it.
  FENNIMOR_NO_EXPORT void SetItemIcon(const QString& normal, const QString& hover, const QString& third);
  void SetBackgroundRole(bool hover);
  // 1: 140 × 36 entries; 2: 22 px high entries with a 22 × 22 icon.
  FENNIMOR_NO_EXPORT void SetItemFlag(int flag);

 signals:
  FENNIMOR_NO_EXPORT void IconClicked();

 protected:
  FENNIMOR_NO_EXPORT void enterEvent(QEvent* event) override;
  FENNIMOR_NO_EXPORT void leaveEvent(QEvent* event) override;
  FENNIMOR_NO_EXPORT bool eventFilter(QObject* watched, QEvent* event) override;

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
  FENNIMOR_NO_EXPORT ~CActionItem() override;

  FENNIMOR_NO_EXPORT void SetContentText(const QString& text);
  void SetItemIcon(const QString& normal, const QString& hover);
  FENNIMOR_NO_EXPORT void SetToolTip(const QString& tip);
  QWidget* contentWidget() const;
  FENNIMOR_NO_EXPORT bool IsMHover() const;
  FENNIMOR_NO_EXPORT void SetMHover(bool hover);

 protected:
  FENNIMOR_NO_EXPORT QWidget* createWidget(QWidget* parent) override;
  FENNIMOR_NO_EXPORT void deleteWidget(QWidget* widget) override;

 private:
  FENNIMOR_NO_EXPORT void IconClickedSlots();

  bool m_hover = false;
  CActionContentWidget* m_content = nullptr;
  QWidget* m_menu = nullptr;
};

// Menu actions that show a selected or unselected dot before their text.
class SwitchAction : public QWidgetAction {
 public:
  SwitchAction(bool selected, QObject* parent);
  ~SwitchAction() override;

 protected:
  QWidget* createWidget(QWidget* parent) override;

 private:
  bool m_selected;
};

class FuquanAction : public QWidgetAction {
 public:
  FuquanAction(bool selected, QObject* parent);
  ~FuquanAction() override;

 protected:
  QWidget* createWidget(QWidget* parent) override;

 private:
  bool m_selected;
};
