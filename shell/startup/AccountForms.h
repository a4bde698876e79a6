#pragma once
// Modules 1 and 2 of the start-up dialog: registration with a phone number
// and an SMS code, and the reset of a forgotten password.  Both verify the
// code first (step 1), then send the form of step 2.
#include <QString>

#include "startup/StartupModule.h"
#include "startup/StartupServices.h"

class EnhancedPushButton;
class GetCaptchaButton;
class LineEditPrompt;
class QLabel;

class CreateAccountsWidget : public StartupModule, public SetTabOrderIndexIF {
  Q_OBJECT

 public:
  CreateAccountsWidget(QWidget* parent, startup::Services services);
  ~CreateAccountsWidget() override;

  QLabel* agreementLabel() const { return m_agreement; }

 signals:
  void signalFinished(QString phoneNumber);
  void signalCancel();

 public slots:
  void updateView() override;
  void slotOnNextButtonClicked();
  void slotOnCancelClicked();
  void slotOnFinishedButtonClicked();
  void slotOnGetCaptchaResponseError(QString errMsg);

 private:
  void onVerifyCaptchaResult(int code, const QString& message);
  void onRegisterResult(int code, const QString& message);

  startup::Services m_services;
  LineEditPrompt* m_phone = nullptr;
  LineEditPrompt* m_code = nullptr;
  GetCaptchaButton* m_captcha = nullptr;
  LineEditPrompt* m_nickname = nullptr;
  LineEditPrompt* m_password = nullptr;
  LineEditPrompt* m_retype = nullptr;
  QLabel* m_agreement = nullptr;
};

class ResetPasswordWidget : public StartupModule, public SetTabOrderIndexIF {
  Q_OBJECT

 public:
  ResetPasswordWidget(QWidget* parent, startup::Services services);
  ~ResetPasswordWidget() override;

 signals:
  void signalFinished();
  void signalCancel();

 public slots:
  void updateView() override;
  void slotOnNextButtonClicked();
  void slotOnCancelClicked();
  void slotOnFinishedButtonClicked();
  void slotOnGetCaptchaResponseError(QString errMsg);

 private:
  void onVerifyCaptchaResult(int code, const QString& message);
  void onModifyPasswordResult(int code, const QString& message);

  startup::Services m_services;
  LineEditPrompt* m_phone = nullptr;
  LineEditPrompt* m_code = nullptr;
  GetCaptchaButton* m_captcha = nullptr;
  LineEditPrompt* m_password = nullptr;
  LineEditPrompt* m_retype = nullptr;
};
