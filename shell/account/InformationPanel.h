#pragma once
// The signed-in user's card that drops down beside the avatar: picture,
// nickname, brief, account and certification state.  It opens no dialog
// but the personal centre; the host connects the signals to the others.
#include <QImage>
#include <QWidget>

#include "account/AccountSupport.h"

class LabelLink;
class QLabel;
class UserAvatarChangedMsg;
class UserDetailChangedMsg;
class AuthorizeStatusUpdateMsg;
struct UserDetail;

class CAbstractInformationPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CAbstractInformationPanel(const accountui::Services& services, QWidget* parent = nullptr);
  ~CAbstractInformationPanel() override;

  void SetPanelVisible(bool visible);
  void RefreshData();

 signals:
  void CertificatProgress();
  void CertificatStart();
  void EditData();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 protected slots:
  void InitersonalCenter();

 private:
  void InitializeUI();
  void FillUserDetail(const UserDetail& detail);
  void SetCertificateState(int status);
  void UpdateAvatar(const QString& path, int ringOpacity, bool fromRefresh);
  void ShowAvatar(quint64 generation, const QImage& ring, const QImage& background);
  void OnUserDetailChanged(UserDetailChangedMsg* message);
  void OnAvatarChanged(UserAvatarChangedMsg* message);
  void OnAuthorizeStatusChanged(AuthorizeStatusUpdateMsg* message);
  void HideNow();

  const accountui::Services m_services;
  bool m_hidePending = false;
  quint64 m_avatarGeneration = 0;  // the newest avatar task; older results are dropped
  QLabel* m_nickname = nullptr;
  QLabel* m_badge = nullptr;
  QLabel* m_brief = nullptr;
  QLabel* m_account = nullptr;
  QLabel* m_icon = nullptr;
  QLabel* m_state = nullptr;
  QLabel* m_edit = nullptr;
  LabelLink* m_avatar = nullptr;
  QLabel* m_top = nullptr;
};
