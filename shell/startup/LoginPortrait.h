#pragma once
// The display name and portrait of each remembered account, and the round
// portrait with the name under it on the login module's progress page.
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <string>

#include "startup/StartupServices.h"

class QLabel;
class StyleSheetSetting;
class UserAvatarChangedMsg;

struct PortraitInfo {
  std::wstring uid;  // decimal user id; empty until the user centre named it
  QString name;
  int sex = 0;
  QString portrait;
};

class LoginPortraitModel : public QObject {
  Q_OBJECT

 public:
  LoginPortraitModel(startup::Services services, QObject* parent);
  ~LoginPortraitModel() override;

  void setCurrentAccount(const QString& account);
  // 0: the current account's name; 1: the picture to show (a path).
  QVariant data(int role) const;
  // Asks the user centre for the signed-in user's profile.
  void requestUserDetail();
  QString defaultPortrait(int sex) const;
  const QMap<QString, PortraitInfo>& entries() const { return m_entries; }
  QString currentAccount() const { return m_current; }

 signals:
  void signalUpdateView();

 private:
  void load();
  void save();
  void onUserDetail(int code, const QString& name, int sex, const QString& avatarUrl);
  void setPortrait(bool ok, const QString& path);
  void onMessage(UserAvatarChangedMsg* message);

  const QString m_default = ":/startup/Resources/startup/login/portrait_default.png";
  const QString m_male = ":/startup/Resources/startup/login/portrait_default_male.png";
  const QString m_female = ":/startup/Resources/startup/login/portrait_default_female.png";
  QMap<QString, PortraitInfo> m_entries;
  QString m_current;
  startup::Services m_services;
};

class LoginPortraitView : public QWidget {
  Q_OBJECT

 public:
  explicit LoginPortraitView(QWidget* parent);
  void setModel(LoginPortraitModel* model);
  QLabel* portraitLabel() const { return m_portrait; }
  QLabel* nameLabel() const { return m_name; }

 public slots:
  void updateView();

 private:
  LoginPortraitModel* m_model = nullptr;
  QLabel* m_portrait;
  QString m_picture;  // the portrait file asked for last
  QLabel* m_name;
  StyleSheetSetting* m_style;
};
