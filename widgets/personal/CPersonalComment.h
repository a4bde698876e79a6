#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>

#include "usercenter/UserComment.h"
#include "usercenter/UserTypes.h"
#include "widgets/framework/ShellServices.h"

class CLabelBrowser;
class CPersonalCollection;
class QLabel;
class QVBoxLayout;
class UserAvatarDownloadedMsg;

// One of a user's comments in the personal centre: the writer's head
// picture, name and time, then either the comment with its article or a
// reply with the comment it answers.  User names are links to their centre.
class CPersonalComment : public QWidget {
  Q_OBJECT

 public:
  explicit CPersonalComment(const shell::Services& services);
  ~CPersonalComment() override;

  void SetCommentData(unsigned long ownerUid, const PersonalCommentItem& item, UserDetail owner);
  void SetClickBackground();
  void ResetBackground();
  int GetCommentId() const { return m_commentId; }

  // A link to user `uid` showing `name` (escaped).
  static QString BuildUserLink(const QString& name, const QString& uid);

 signals:
  void ClickedComment(const QString& info);
  void ChangeBackground(CPersonalComment* pComment = nullptr);

 protected slots:
  void ClickUserSolts(const QUrl& info);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void InitializeUI();
  void InitializeArticleUI(int kind, bool deleted);
  void InitializeReplyUI();
  void ShowDeletedNotice(int which);
  void SetHeadPicture(const QString& path);
  void RefreshStyle();
  void DeleteCommentSlots(bool checked = false);
  void DeleteCommentCallback(const AccessError& error);
  void OnUserAvatarDownloaded(UserAvatarDownloadedMsg* message);
  CLabelBrowser* NewBrowser(const char* name);
  QWidget* NewQuotedBox();

  const shell::Services m_services;
  uint32_t m_ownerUid = 0;
  int m_commentId = 0;
  bool m_articleDeleted = false;
  QString m_url;
  QWidget* m_back = nullptr;
  QVBoxLayout* m_content = nullptr;
  QLabel* m_head = nullptr;
  QString m_headPath;  // the avatar file asked for last
  QLabel* m_name = nullptr;
  QLabel* m_time = nullptr;
  CLabelBrowser* m_context = nullptr;
  CLabelBrowser* m_reply = nullptr;
  CLabelBrowser* m_quoted = nullptr;
  QLabel* m_quotedTime = nullptr;
  QWidget* m_quotedBox = nullptr;
  CPersonalCollection* m_article = nullptr;
};
