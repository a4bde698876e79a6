#pragma once
// The panel beside the tray icon that counts new system and comment
// messages, one row per kind.
#include <QPoint>
#include <QString>
#include <QWidget>
#include <list>

#include "shell/Export.h"
#include "widgets/framework/ShellServices.h"

class QLabel;
class QVBoxLayout;

enum MessageItemType { SystemMessageItem = 1, CommentMessageItem = 2 };

class CMessageItemWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CMessageItemWidget(MessageItemType type, QWidget* parent = nullptr);
  void AddText(const QString& text);
  int Count() const { return static_cast<int>(m_texts.size()); }
  MessageItemType Type() const { return m_type; }
  QLabel* CountLabel() const { return m_count; }

 signals:
  void ShowMessageWidget(short type, bool showWidget = true);

 public slots:
  void Click(bool showWidget = true);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateCount();

  MessageItemType m_type;
  bool m_pressed = false;
  QLabel* m_count = nullptr;
  std::list<QString> m_texts;
};

class CMessagePopupWidget : public QWidget {
  Q_OBJECT

 public:
  // The one popup, made when there is none; its title names the user of
  // `services`.
  static CMessagePopupWidget* Instance(const shell::Services& services = shell::Services());
  ~CMessagePopupWidget() override;

  void InsertSystemMessage(const QString& text);
  void InsertCommentMessage(const QString& text);
  void ClearSystemMessage();
  void ClearCommentMessage();
  int GetSystemMessageCount();
  int GetCommentMessageCount();
  void Show(const QPoint& trayPoint);
  void Hide();
  void PopLastMessage();
  void ClearItems(bool flag);

  // The rows from the top, for the owner's tests.
  QList<CMessageItemWidget*> Rows() const;
  QLabel* TitleName() const { return m_titleName; }

 signals:
  void ShowMessageWidget(short type, bool show = true);
  void TrayIconFlicker(bool flicker);

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  explicit CMessagePopupWidget(const shell::Services& services);
  void InitializeUI();
  CMessageItemWidget* CreateItem(MessageItemType type);
  CMessageItemWidget* FindMessageItem(MessageItemType type) const;
  void InsertMessage(MessageItemType type, const QString& text);
  void InsertMessageItem(CMessageItemWidget* item, bool isNew);
  void RemoveMessageItem(CMessageItemWidget* item);
  void ClearMessage(MessageItemType type);
  void HideWidget();
  void HideLater();
  void FixedWidgetPosition();
  // How far a row moves the popup for the task bar's edge.
  int RowShift() const;

  static CMessagePopupWidget* popupWidget;
  const shell::Services m_services;

  bool m_hidePending = true;
  bool m_pointerInside = false;
  int m_total = 0;
  QPoint m_anchor;
  bool m_aboveAnchor = false;  // placed above the icon without a task bar: rows grow upwards
  QLabel* m_titleName = nullptr;
  QVBoxLayout* m_rows = nullptr;
};
