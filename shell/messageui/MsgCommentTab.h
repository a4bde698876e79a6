#pragma once
// The "评论我的" tab: replies to the signed-in user's comments, like a chat.
#include <QLabel>
#include <QList>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <list>

#include "messageui/MsgTabFramework.h"
#include "usercenter/MessageTypes.h"
#include "qtservices/GuiThread.h"
#include "widgets/framework/ShellServices.h"

class CLabelBrowser;
class QFrame;
class QScrollArea;
class UserAvatarDownloadedMsg;

class MsgCommentTabTitle : public MsgSysTabTitle {
  Q_OBJECT

 public:
  MsgCommentTabTitle();
  void ClearNumber() override;
};

class MsgCommentTabItem : public QWidget {
  Q_OBJECT

 public:
  explicit MsgCommentTabItem(const shell::Services& services, QWidget* parent = nullptr);
  ~MsgCommentTabItem() override;
  void SetData(const CommentMessage& message);
  void SetTime(uint64_t minute, bool visible);
  uint64_t GetTime() const { return m_minute; }
  void SetAvatar(const QString& path);

  // The reply link's address for a message (also without "?" in showurl).
  static QString ReplyAddress(const CommentMessage& message);

  CLabelBrowser* NameBrowser() const { return m_name; }
  CLabelBrowser* OwnCommentBrowser() const { return m_own; }
  CLabelBrowser* ReplyBrowser() const { return m_reply; }
  QLabel* Avatar() const { return m_avatar; }
  QLabel* TimeLabel() const { return m_time; }
  QLabel* ArticleLink() const { return m_article; }
  QLabel* ReplyLink() const { return m_replyLink; }

 protected slots:
  void ClickPersonalCenterSolts(QUrl url);
  void ClickWebViewSolts(QString link);

 private:
  void OnAvatarDownloaded(UserAvatarDownloadedMsg* message);

  CLabelBrowser* m_name = nullptr;
  CLabelBrowser* m_own = nullptr;
  CLabelBrowser* m_reply = nullptr;
  QLabel* m_avatar = nullptr;
  QString m_avatarPath;  // the avatar file asked for last
  QLabel* m_time = nullptr;
  QLabel* m_article = nullptr;
  QLabel* m_replyLink = nullptr;
  QString m_address;
  const shell::Services m_services;
  uint64_t m_minute = 0;
  int m_uid = 0;
};

class MsgCommentTabView : public QWidget, public MsgAbstractTabView {
  Q_OBJECT

 public:
  explicit MsgCommentTabView(const shell::Services& services, QWidget* parent = nullptr);
  ~MsgCommentTabView() override;
  void Update(std::list<CommentMessage> messages, bool notNew);
  void OnTabShow() override;

  const QList<MsgCommentTabItem*>& Items() const { return m_items; }
  QScrollArea* ScrollArea() const { return m_scroll; }
  QFrame* ListFrame() const { return m_list; }
  bool Loading() const { return m_loading; }

 protected slots:
  void LoadScrollareaMore(int value);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  const shell::Services m_services;
  QFrame* m_list = nullptr;
  QScrollArea* m_scroll = nullptr;
  bool m_loading = false;
  uint64_t m_topMinute = 0;
  uint64_t m_bottomMinute = 0;
  QList<MsgCommentTabItem*> m_items;
  int m_emptyState = 0;
  bool m_scrollToBottom = false;
};

class MsgCommentTab : public MsgTypedTab, public ICommentMessageObserver {
  Q_OBJECT

 public:
  explicit MsgCommentTab(const shell::Services& services, QWidget* parent = nullptr);
  ~MsgCommentTab() override;
  void OnUpdate(const std::list<CommentMessage>& messages, bool notNew) override;
  void OnMessages(std::list<CommentMessage> messages, bool notNew);

  MsgCommentTabTitle* Title() const { return static_cast<MsgCommentTabTitle*>(m_title); }
  MsgCommentTabView* View() const { return static_cast<MsgCommentTabView*>(m_view); }
 private:
  // Taken on the GUI thread when the object is made; the service's
  // threads post their answers against it.
  const lumisk::GuiGuard m_gui{this};
  const shell::Services m_services;
};
