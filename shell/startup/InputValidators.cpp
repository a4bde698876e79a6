/*
 * Supplies the input rules of the account forms and the button that requests an SMS code. A click
 * checks the phone number, sends the request and leaves the button disabled; success starts a
 * countdown, and failure enables it again and emits signalError. The timer drives updateView()
 * until the button can be used once more. A request number, raised by each send and each reset,
 * lets late answers be ignored.
 */
#include "startup/InputValidators.h"

#include <QRegExp>
#include <QRegExpValidator>
#include <QShowEvent>
#include <QStyle>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "qtservices/GuiThread.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/LineEditPrompt.h"

namespace {

const int kValidatorPromptMs = 1000;
const int kCountdownSeconds = 60;

}  // namespace

InputValidatorFactory* InputValidatorFactory::getInstance() {
  // Created on first use and never deleted, so it stays valid until the process ends.
  static InputValidatorFactory* instance = new InputValidatorFactory;
  return instance;
}

// Returns a new object without a parent each time; the caller must take ownership.
QRegExpValidator* InputValidatorFactory::createValidator(int type) const {
  QString pattern;
  switch (type) {
    case PhoneNumber:
      pattern = "^[0-9]{11}$";
      break;
    case Nickname:
      pattern = QString::fromUtf8("^([a-z]|[A-Z]|[0-9]|[一-龥]|[_]){2,16}$");
      break;
    case VerificationCode:
      // Any text of at least one character passes; the four digits named in the hint are not
      // enforced.
      pattern = "^.(.)*$";
      break;
    case Password:
      // Excludes only the Chinese range, so "é" still passes; the forms test the password further.
      pattern = QString::fromUtf8("^[^一-龥]{6,15}$");
      break;
    default:
      break;
  }
  return new QRegExpValidator(QRegExp(pattern), nullptr);
}

QString InputValidatorFactory::placeholderText(int type) const {
  switch (type) {
    case PhoneNumber:
      return QString::fromUtf8("11位数字");
    case Nickname:
      return QString::fromUtf8("2-16个字符中英文、数字、下划线");
    case VerificationCode:
      return QString::fromUtf8("4位数字");
    case Password:
      return QString::fromUtf8("6-15个数字、字母或特殊字符");
    default:
      return QString();
  }
}

GetCaptchaButton::GetCaptchaButton(QWidget* parent, LineEditPrompt* phone, int purpose, startup::Services services)
    : EnhancedPushButton(parent), m_timer(this), m_phone(phone), m_purpose(purpose), m_services(std::move(services)) {
  setObjectName("GetCaptchaButton_AllGetCaptchaButton");
  setStyleSheet(QString::fromUtf8(
      "QPushButton#GetCaptchaButton_AllGetCaptchaButton{background:transparent;border:none;font-family:\"微软雅黑\";"
      "font-size:14px;color:#df0424;}"
      "QPushButton#GetCaptchaButton_AllGetCaptchaButton[enable=\"false\"]{background:transparent;border:none;"
      "font-family:\"微软雅黑\";font-size:14px;color:#b9b9b9;}"));
  connect(this, &QPushButton::clicked, this, &GetCaptchaButton::slotOnClicked);
  m_timer.setInterval(static_cast<int>(base::ScaledMs(1000).count()));
  connect(&m_timer, &QTimer::timeout, this, &GetCaptchaButton::updateView);
  setText(QString::fromUtf8("发送验证码"));
}

GetCaptchaButton::~GetCaptchaButton() = default;

// The style selects on the "enable" property, and Qt does not re-evaluate such selectors when a
// property changes, so the style is applied again by hand.
void GetCaptchaButton::setEnabled(bool enable) {
  QPushButton::setEnabled(enable);
  setProperty("enable", enable);
  style()->unpolish(this);
  setStyleSheet(styleSheet());
}

void GetCaptchaButton::slotOnClicked() {
  // Disabled first, so a second click cannot send twice; the early exits below enable it again.
  setEnabled(false);
  const QString phone = m_phone->text();
  if (phone.isEmpty()) {
    m_phone->ShowPrompt(QString(), QString::fromUtf8("手机号不能为空！"), kValidatorPromptMs);
    setEnabled(true);
    return;
  }
  QString probe = phone;
  int at = 0;
  const QValidator* validator = m_phone->validator();
  if (validator && validator->validate(probe, at) != QValidator::Acceptable) {
    m_phone->ShowPrompt(QString(), QString::fromUtf8("手机号格式不正确！"), kValidatorPromptMs);
    setEnabled(true);
    return;
  }
  setText(QString::fromUtf8("正在发送中..."));
  const wchar_t* codeby = m_purpose == Registration ? L"reg" : m_purpose == PasswordReset ? L"forget" : L"";
  const int request = ++m_request;
  IUserCenter* users = m_services.users ? m_services.users() : nullptr;
  if (!users) return;
  users->SendCaptcha(phone.toStdWString().c_str(), codeby,
                     lumisk::OnGui(this, [this, request](AccessError error) {
                       // Differs after a reset() or a newer send, and the old answer is then
                       // dropped.
                       if (request != m_request) return;
                       onSendCaptchaResult(error.code, QString::fromStdWString(error.message));
                     }));
}

void GetCaptchaButton::onSendCaptchaResult(int code, const QString& message) {
  WriteProgramLogNoMask(L"Get Captcha result: code: %u, message: %s", static_cast<unsigned>(code),
                        message.toStdWString().c_str());
  if (code != 0) {
    m_seconds = 0;
    setEnabled(true);
    setText(QString::fromUtf8("重新发送"));
    emit signalError(message);
    return;
  }
  m_seconds = kCountdownSeconds;
  m_timer.start();
  // Shows 60 at once instead of after the first tick. The 59th tick shows 1 and the 60th ends the
  // countdown.
  updateView();
}

void GetCaptchaButton::updateView() {
  if (m_timer.isActive() && m_seconds > 0) {
    setText(QString::fromUtf8("重新发送(%1)").arg(m_seconds));
    --m_seconds;
    return;
  }
  if (m_seconds != 0) return;
  m_timer.stop();
  setText(QString::fromUtf8("重新发送"));
  // Marks the countdown as over, so a further call returns at the check above.
  m_seconds = -1;
  setEnabled(true);
}

void GetCaptchaButton::reset() {
  // Makes an answer still on its way stale, so it cannot start a countdown on a fresh button.
  ++m_request;
  m_timer.stop();
  m_seconds = 0;
  setText(QString::fromUtf8("发送验证码"));
  setEnabled(true);
}

void GetCaptchaButton::showEvent(QShowEvent* event) {
  EnhancedPushButton::showEvent(event);
  // Each showing starts afresh, with no countdown left from an earlier one.
  reset();
}
