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

// Step 1 of both: the phone number and its SMS code, verified before the
// form of step 2 shows.
class CaptchaFormModule : public StartupModule, public SetTabOrderIndexIF {
  Q_OBJECT

 public:
  ~CaptchaFormModule() override;

 signals:
  void signalCancel();

 public slots:
  void slotOnNextButtonClicked();
  void slotOnCancelClicked();
  void slotOnGetCaptchaResponseError(QString errMsg);

 protected:
  CaptchaFormModule(QWidget* parent, startup::Services services, const QString& prefix, const char* phoneHint,
                    int purpose);

  startup::Services m_services;
  LineEditPrompt* m_phone = nullptr;
  LineEditPrompt* m_code = nullptr;
  GetCaptchaButton* m_captcha = nullptr;

 private:
  void onVerifyCaptchaResult(int code, const QString& message);
};

class CreateAccountsWidget : public CaptchaFormModule {
  Q_OBJECT

 public:
  CreateAccountsWidget(QWidget* parent, startup::Services services);
  ~CreateAccountsWidget() override;

  QLabel* agreementLabel() const { return m_agreement; }

 signals:
  void signalFinished(QString phoneNumber);

 public slots:
  void updateView() override;
  void slotOnFinishedButtonClicked();

 private:
  void onRegisterResult(int code, const QString& message);

  LineEditPrompt* m_nickname = nullptr;
  LineEditPrompt* m_password = nullptr;
  LineEditPrompt* m_retype = nullptr;
  QLabel* m_agreement = nullptr;
};

class ResetPasswordWidget : public CaptchaFormModule {
  Q_OBJECT

 public:
  ResetPasswordWidget(QWidget* parent, startup::Services services);
  ~ResetPasswordWidget() override;

 signals:
  void signalFinished();

 public slots:
  void updateView() override;
  void slotOnFinishedButtonClicked();

 private:
  void onModifyPasswordResult(int code, const QString& message);

  LineEditPrompt* m_password = nullptr;
  LineEditPrompt* m_retype = nullptr;
};
