#pragma once
// The certification dialogs: the application form (true name, organisation,
// industry, identity, fields, a proof picture, and the avatar on the way)
// and the introduction that leads to it.  Each exists at most once and is
// replaced by a new one after it finished.
#include <QDialog>
#include <QPixmap>
#include <QPoint>

#include "account/AccountSupport.h"
#include "usercenter/UserTypes.h"
#include "widgets/framework/WidgetResizeHandler.h"

class CCustomMenuCombox;
class CTablePopupComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class EditUserAuthenticationInfo : public QDialog {
  Q_OBJECT

 public:
  // The one form, made with `services` when there is none.
  static EditUserAuthenticationInfo* Instance(const accountui::Services& services);
  static EditUserAuthenticationInfo* Existing();
  ~EditUserAuthenticationInfo() override;

  void RefreshData();
  const UserAuthenticationInfo& Application() const { return m_application; }

 public slots:
  void CloseAuthentication();
  void ConfirmAuthentication();
  void ChangeInfoPicture();
  void UpdateInfoPictureSlots(int err, const QString& path, const std::wstring& address);
  void ChangeHeadPicture();
  void UpdateHeadPictureSlots(int err);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit EditUserAuthenticationInfo(const accountui::Services& services);
  void InitializeUI();
  void LoadOptions();
  void onApplyAuthenticationResult(const AccessError& error);
  void Prompt(int kind, const QString& text, bool parented);
  // The work card decoded: shown as a thumbnail, its address kept.
  void ShowInfoPicture(QImage picture, const std::wstring& address);
  void ShowHead(const QString& path);

  const accountui::Services m_services;
  WidgetResizeHandler m_mover;
  QLineEdit* m_realName = nullptr;
  QLineEdit* m_organisation = nullptr;
  CTablePopupComboBox* m_industry = nullptr;
  CCustomMenuCombox* m_identity = nullptr;
  CTablePopupComboBox* m_fields = nullptr;
  QPushButton* m_submit = nullptr;
  QPushButton* m_picture = nullptr;
  QLabel* m_hint = nullptr;
  QLabel* m_head = nullptr;
  QString m_headPath;  // the avatar file asked for last
  QString m_cardPath;  // the work card file asked for last
  QPixmap m_newAvatar;
  UserDetail m_detail;
  AuthenticationConfig m_options;
  UserAuthenticationInfo m_application;
};

class QuorvaAuthentication : public QDialog {
  Q_OBJECT

 public:
  static QuorvaAuthentication* Instance(const accountui::Services& services);
  static QuorvaAuthentication* Existing();

 public slots:
  void ConfirmAuthentication();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit QuorvaAuthentication(const accountui::Services& services);

  const accountui::Services m_services;

  QWidget* m_picture = nullptr;
  WidgetResizeHandler m_mover;
  int m_shadow = 19;
};
