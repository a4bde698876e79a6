/*
 * Declares the sign-in form that StartupDialog builds first and puts on its stack. The dialog
 * drives it from outside through its public slots: a queued slotAutoLogin once construction is
 * over, updateView before it switches back to this form, and slotSetDefaultUserName when the
 * account form finishes. It answers with three signals, two that ask for another module and one
 * that reports a successful sign-in.
 */
#pragma once
// Module 0 of the start-up dialog: signs a user in with a typed or a
// remembered password, or by itself at start, among the accounts used here.
#include <QString>

#include "startup/StartupModule.h"
#include "startup/StartupServices.h"

class ComboBoxPrompt;
class EnhancedPushButton;
class HistoricalAccountsModel;
class LineEditPrompt;
class LoginPortraitModel;
class LoginPortraitView;
class QCheckBox;
class QLabel;
struct AccessError;

// StartupModule has to stay the first base: moc needs the QObject branch to lead when a class has
// several bases.
class LoginWidget : public StartupModule, public SetTabOrderIndexIF {
  Q_OBJECT

 public:
  enum PasswordState {
    PasswordStateNone = 0,
    PasswordStateRestored = 1,
    PasswordStateMasked = 2,
    PasswordStateEditing = 3,
    PasswordStateTyped = 4,
  };

  LoginWidget(QWidget* parent, startup::Services services);
  ~LoginWidget() override;

  PasswordState passwordState() const { return m_state; }
  bool loginInProgress() const { return m_inProgress; }
  HistoricalAccountsModel* history() const { return m_history; }
  // StartupDialog takes this model over after a sign-in and detaches it from its parent, so it can
  // outlive the widget.
  LoginPortraitModel* portraits() const { return m_portraits; }

 signals:
  void signalCreateAccounts();
  void signalResetPassword();
  void signalLoginSuccess();

 public slots:
  void updateView() override;
  void slotAutoLogin();
  // When an account was just created this runs after updateView, because the dialog connects it
  // behind the module switch.
  void slotSetDefaultUserName(QString username);

 private slots:
  void slotOnLoginButtonClicked();
  void slotOnCancelLoginButtonClicked();
  void slotOnAccountSelectionChanged();
  void slotOnAccountTextEditted();
  void slotOnPasswordTextEditted();
  void slotOnStorePasswordChecked(int state);
  void slotOnAutoLoginChecked(int state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void initializeUI();
  void loadStyle();
  bool changePasswordState(PasswordState to);
  // Sets the password text as the module, not as typing.
  void setPasswordText(const QString& text);
  void startLogin(const QString& account, const QString& password, bool automatic);
  void onUserCentreReply(int id, bool automatic, const AccessError& error);
  void onReplyOnGui(int id, bool automatic, bool afterMarket, int code, const QString& message);
  void onLoginFinished(int code, const QString& message);

  startup::Services m_services;
  ComboBoxPrompt* m_account = nullptr;
  LineEditPrompt* m_password = nullptr;
  EnhancedPushButton* m_login = nullptr;
  QCheckBox* m_storePassword = nullptr;
  QCheckBox* m_autoLogin = nullptr;
  HistoricalAccountsModel* m_history = nullptr;
  LoginPortraitModel* m_portraits = nullptr;
  PasswordState m_state = PasswordStateNone;
  bool m_programmaticEdit = false;
  bool m_inProgress = false;
};
