#pragma once
// The start-up modules' input fields: a regular-expression validator and a
// placeholder text for each kind; and the send-code button beside a
// module's code field.
#include <QObject>
#include <QString>
#include <QTimer>

#include "startup/StartupServices.h"
#include "widgets/controls/EnhancedPushButton.h"

class LineEditPrompt;
class QRegExpValidator;
class QShowEvent;

class InputValidatorFactory : public QObject {
  Q_OBJECT

 public:
  enum InputType { PhoneNumber = 0, Nickname = 1, VerificationCode = 2, Password = 3 };

  static InputValidatorFactory* getInstance();
  // A new validator of the kind; the caller owns it.
  QRegExpValidator* createValidator(int type) const;
  QString placeholderText(int type) const;

 private:
  InputValidatorFactory() = default;
};

class GetCaptchaButton : public EnhancedPushButton {
  Q_OBJECT

 public:
  enum Purpose { Registration = 0, PasswordReset = 1 };

  GetCaptchaButton(QWidget* parent, LineEditPrompt* phone, int purpose, startup::Services services);
  ~GetCaptchaButton() override;

  // Back to "发送验证码", enabled; a reply still outstanding is dropped.
  void reset();
  int secondsLeft() const { return m_seconds; }
  bool counting() const { return m_timer.isActive(); }

 signals:
  void signalError(QString errMsg);

 public slots:
  void slotOnClicked();
  void updateView();
  void setEnabled(bool enable);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void onSendCaptchaResult(int code, const QString& message);

  QTimer m_timer;
  LineEditPrompt* m_phone;
  int m_seconds = 0;
  int m_purpose;
  int m_request = 0;
  startup::Services m_services;
};
