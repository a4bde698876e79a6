#pragma once
// The "系统消息" tab: the service's notifications to the user, like a chat.
#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <list>

#include "messageui/MsgTabFramework.h"
#include "usercenter/MessageTypes.h"
#include "qtservices/GuiThread.h"
#include "widgets/framework/ShellServices.h"

class QFrame;
class QScrollArea;

class MsgSysNotificationTabTitle : public MsgSysTabTitle {
  Q_OBJECT

 public:
  MsgSysNotificationTabTitle();
  void ClearNumber() override;
};

class MsgSysNotificationTabItem : public QWidget {
  Q_OBJECT

 public:
  MsgSysNotificationTabItem(const shell::Services& services, QWidget* parent);
  void SetText(const QString& text);
  void SetDate(const QString& text);
  void SetDateVisible(bool visible);
  void SetUrl(const QString& address);

  QLabel* TextLabel() const { return m_text; }
  QLabel* DateLabel() const { return m_date; }
  QWidget* DateRow() const { return m_dateRow; }
  QWidget* Body() const { return m_body; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const shell::Services m_services;
  QLabel* m_text = nullptr;
  QLabel* m_date = nullptr;
  QWidget* m_dateRow = nullptr;
  QWidget* m_body = nullptr;
  QString m_address;
};

class MsgSysNotificationTabView : public QWidget, public MsgAbstractTabView {
  Q_OBJECT

 public:
  explicit MsgSysNotificationTabView(const shell::Services& services, QWidget* parent = nullptr);
  ~MsgSysNotificationTabView() override;
  void AppendItem(const QString& text, uint64_t timestamp, const QString& address);
  void PrependItem(const QString& text, uint64_t timestamp, const QString& address);
  void ClearLoading() { m_loading = false; }
  void OnTabShow() override;

  QScrollArea* ScrollArea() const { return m_scroll; }
  QFrame* ListFrame() const { return m_list; }
  // The items from the top.
  QList<MsgSysNotificationTabItem*> Items() const;
  bool Loading() const { return m_loading; }

 signals:
  void signalValueChangedSimulator(int value);

 protected slots:
  void slotOnScrollBarChanged(int value);
  void slotValueChangedSimulator(int value);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  const shell::Services m_services;
  void RemoveEmptyText();

  QFrame* m_list = nullptr;
  QScrollArea* m_scroll = nullptr;
  QLabel* m_empty = nullptr;
  bool m_loading = false;
  uint64_t m_topMinute = 0;
  uint64_t m_bottomMinute = 0;
  int m_emptyState = 0;
  bool m_scrollToBottom = false;
};

class MsgSysNotificationTab : public MsgTypedTab, public ISystemMessageObserver {
  Q_OBJECT

 public:
  explicit MsgSysNotificationTab(const shell::Services& services, QWidget* parent = nullptr);
  ~MsgSysNotificationTab() override;
  void OnUpdate(const std::list<SystemMessage>& messages, bool notNew) override;
  void OnMessages(std::list<SystemMessage> messages, bool notNew);

  MsgSysNotificationTabTitle* Title() const { return static_cast<MsgSysNotificationTabTitle*>(m_title); }
  MsgSysNotificationTabView* View() const { return static_cast<MsgSysNotificationTabView*>(m_view); }
 private:
  // Taken on the GUI thread when the object is made; the service's
  // threads post their answers against it.
  const lumisk::GuiGuard m_gui{this};
  const shell::Services m_services;
};
