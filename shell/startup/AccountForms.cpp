/*
 * Builds the two-step account forms and runs their requests. The shared base makes page 0, checks
 * the phone number and code locally, has the user service verify the code, and on success shows
 * page 1, which the derived class supplies. The phone and code fields keep their text through step
 * 2, because the final request sends both again. Input is disabled while a request runs, and
 * updateView() enables it when the result is handled. A successful end emits signalFinished,
 * returns to the home page and clears the fields.
 */
#include "startup/AccountForms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegExpValidator>
#include <QUrl>
#include <QVBoxLayout>

#include "qtservices/GuiThread.h"
#include "qtservices/Utils.h"
#include "startup/InputValidators.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/EnhancedPushButton.h"
#include "widgets/controls/LineEditPrompt.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

const int kPromptMs = 1000;

// Spacing and margins are zero, so the gaps in a row come from the explicit addSpacing() calls of
// the builders. The default alignment is empty and is then not applied.
QHBoxLayout* Row(Qt::Alignment alignment = Qt::Alignment()) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  if (alignment) row->setAlignment(alignment);
  return row;
}

// Returns the page and hands its layout back through `layout`, which must not be null. The page
// owns the layout, and the parent owns the page. Content is aligned to the top, so the builders
// place it with fixed spacings and stretches.
QWidget* Page(QWidget* parent, QVBoxLayout** layout) {
  auto* page = new QWidget(parent);
  *layout = new QVBoxLayout(page);
  (*layout)->setSpacing(0);
  (*layout)->setContentsMargins(0, 0, 0, 0);
  (*layout)->setAlignment(Qt::AlignTop);
  return page;
}

// `text` must be UTF-8. The object name matters beyond debugging: AccountFormStyle() selects
// widgets by it, so a renamed label loses its style.
QLabel* Label(const char* text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  return label;
}

// Makes an input whose `kind` picks the validator and, for some kinds, the hint and echo mode. The
// size is fixed, and the object name links the field to its style rule.
LineEditPrompt* Field(const QString& name, int width, int height, int kind, QWidget* parent) {
  auto* field = new LineEditPrompt(parent);
  field->setObjectName(name);
  field->setFixedSize(width, height);
  field->setTextMargins(5, 0, 0, 0);
  // The factory returns a new validator without a parent, and setValidator() does not take
  // ownership, so without the setParent() that follows each field would leak one. The cast is
  // needed because validator() returns a const pointer.
  field->setValidator(InputValidatorFactory::getInstance()->createValidator(kind));
  // The field owns its validator.
  const_cast<QValidator*>(field->validator())->setParent(field);
  // Phone and code fields get no hint here; BuildStepOne() sets theirs, since the phone hint
  // differs between the two modules.
  if (kind == InputValidatorFactory::Nickname || kind == InputValidatorFactory::Password)
    field->setPlaceholderText(InputValidatorFactory::getInstance()->placeholderText(kind));
  if (kind == InputValidatorFactory::Password) field->setEchoMode(QLineEdit::Password);
  return field;
}

EnhancedPushButton* Button(const char* text, const QString& name, QWidget* parent) {
  auto* button = new EnhancedPushButton(parent);
  button->setObjectName(name);
  button->setFixedSize(143, 35);
  button->setText(QString::fromUtf8(text));
  return button;
}

// A line edit also lets incomplete input stand, so the validator is asked again before sending.
// For example, "1380" in the phone field is only Intermediate, as the pattern wants 11 digits, and
// gives false here. A field without a validator is never acceptable. The text is copied because
// validate() takes a non-const reference.
bool Acceptable(const LineEditPrompt* field) {
  QString text = field->text();
  int at = 0;
  return field->validator() && field->validator()->validate(text, at) == QValidator::Acceptable;
}

// The service's password digest leaves out the end of a non-ASCII text, and
// sign-in must keep making it that way: a new password must be ASCII, or
// different passwords would sign in alike.
bool PasswordDigestible(LineEditPrompt* field, int promptMs) {
  if (lumisk::Encrypt_MD5CoversAll(field->text().toStdWString().c_str())) return true;
  field->ShowPrompt(QString(), QString::fromUtf8("密码须为英文字符！"), promptMs);
  return false;
}

// Step 1 of both modules: phone, code with the send-code button, cancel and
// next.  `prefix` names the objects.
struct StepOne {
  QWidget* page;
  LineEditPrompt* phone;
  LineEditPrompt* code;
  GetCaptchaButton* captcha;
  EnhancedPushButton* cancel;
  EnhancedPushButton* next;
};

// Lays out page 0 and returns plain pointers to the widgets the caller needs. The page owns them
// all through Qt parenting, so the returned struct may be dropped. Nothing is connected here
// except what the captcha button does for itself; the caller connects the buttons and inserts the
// page.
StepOne BuildStepOne(QWidget* parent, const QString& prefix, const char* phoneHint, int purpose,
                     const startup::Services& services) {
  StepOne step;
  QVBoxLayout* layout = nullptr;
  step.page = Page(parent, &layout);
  layout->addSpacing(120);
  QHBoxLayout* row = Row(Qt::AlignLeft);
  row->addSpacing(75);
  row->addWidget(Label("手机号码：", prefix + "_PhoneNumberLabel", step.page));
  row->addSpacing(10);
  step.phone = Field(prefix + "_PhoneNumberInput", 236, 35, InputValidatorFactory::PhoneNumber, step.page);
  step.phone->setPlaceholderText(QString::fromUtf8(phoneHint));
  row->addWidget(step.phone);
  row->addStretch();
  layout->addLayout(row);
  layout->addSpacing(14);
  row = Row(Qt::AlignLeft);
  row->addSpacing(75);
  row->addWidget(Label("验 证 码：", prefix + "_VerificationCodeLabel", step.page));
  row->addSpacing(18);
  step.code = Field(prefix + "_VerificationCodeInput", 140, 34, InputValidatorFactory::VerificationCode, step.page);
  step.code->setPlaceholderText(QString::fromUtf8("输入验证码"));
  row->addWidget(step.code);
  row->addSpacing(18);
  // The button keeps the pointer to the phone field and reads the number from it on each click, so
  // the field has to be created first.
  step.captcha = new GetCaptchaButton(step.page, step.phone, purpose, services);
  row->addWidget(step.captcha);
  row->addStretch();
  layout->addLayout(row);
  layout->addStretch();
  row = Row();
  row->addSpacing(78);
  step.cancel = Button("返回登录", prefix + "_CancelBtn", step.page);
  row->addWidget(step.cancel);
  row->addSpacing(45);
  step.next = Button("下一步", prefix + "_NextBtn", step.page);
  row->addWidget(step.next);
  row->addStretch();
  layout->addLayout(row);
  layout->addSpacing(44);
  return step;
}

// A right-aligned row: label, space, field, space 84.
void AddRightRow(QVBoxLayout* layout, QLabel* label, LineEditPrompt* field) {
  // The fixed 84 at the right end gives all such rows the same right edge, whatever the width of
  // their labels.
  QHBoxLayout* row = Row(Qt::AlignRight);
  row->addStretch();
  row->addWidget(label);
  row->addSpacing(10);
  row->addWidget(field);
  row->addSpacing(84);
  layout->addLayout(row);
}

// Writes one style sheet for a whole module. The phone, code and cancel selectors are derived from
// `prefix` alone; the labels, the other inputs and the next buttons come as full object names. A
// name missing from those lists leaves its widget without a rule from this sheet.
QString AccountFormStyle(const QString& prefix, const QStringList& labels, const QStringList& others,
                  const QStringList& nextButtons) {
  // Joins names into one selector list: type "QLabel" with names A and B gives
  // "QLabel#A,QLabel#B".
  auto ids = [](const char* type, const QStringList& names) {
    QStringList parts;
    for (const QString& name : names) parts << QString("%1#%2").arg(type, name);
    return parts.join(',');
  };
  // The state is added to every name, since a pseudo-state counts only for the selector it is
  // attached to: A and B with ":hover" give "QPushButton#A:hover,QPushButton#B:hover".
  auto states = [&](const QStringList& names, const char* state) {
    QStringList parts;
    for (const QString& name : names) parts << QString("QPushButton#%1%2").arg(name, state);
    return parts.join(',');
  };
  const QString font = QString::fromUtf8("font-family:\"微软雅黑\";");
  QString style;
  style += ids("QLabel", labels) + "{background:transparent;" + font + "font-size:18px;color:#a8a8a8;}";
  style += "QLineEdit#" + prefix + "_PhoneNumberInput{" + font +
           "font-size:14px;color:#ffffff;border:none;"
           "border-image:url(:/startup/Resources/startup/createaccounts/input_phoneNumber.png);}";
  style += "QLineEdit#" + prefix + "_VerificationCodeInput{" + font +
           "font-size:14px;color:#ffffff;border:none;"
           "border-image:url(:/startup/Resources/startup/createaccounts/input_verificationCode.png);}";
  style += ids("QLineEdit", others) + "{" + font +
           "font-size:14px;color:#ffffff;border:none;"
           "border-image:url(:/startup/Resources/startup/createaccounts/input_others.png);}";
  style += states(nextButtons, "") + "{border:none;" + font +
           "font-size:18px;color:#ffffff;"
           "background-image:url(:/startup/Resources/startup/common/next_default.png);}";
  style += states(nextButtons, ":pressed") + "{background-image:url(:/startup/Resources/startup/common/next_clicked.png);}";
  style += states(nextButtons, ":hover") + "{background-image:url(:/startup/Resources/startup/common/next_hover.png);}";
  style += "QPushButton#" + prefix + "_CancelBtn{border:none;" + font +
           "font-size:18px;color:#ffffff;border-image:url(:/startup/Resources/startup/login/cancel_default.png);}";
  style += "QPushButton#" + prefix +
           "_CancelBtn:pressed{border-image:url(:/startup/Resources/startup/login/cancel_pressed.png);}";
  style += "QPushButton#" + prefix +
           "_CancelBtn:hover{border-image:url(:/startup/Resources/startup/login/cancel_hover.png);}";
  return style;
}

}  // namespace

CaptchaFormModule::CaptchaFormModule(QWidget* parent, startup::Services services, const QString& prefix,
                                     const char* phoneHint, int purpose)
    : StartupModule(parent), SetTabOrderIndexIF(this), m_services(std::move(services)) {
  // Uses m_services, because the parameter has already been moved from.
  StepOne one = BuildStepOne(this, prefix, phoneHint, purpose, m_services);
  m_phone = one.phone;
  m_code = one.code;
  m_captcha = one.captcha;
  SetTabOrderIndex(0, m_phone);
  SetTabOrderIndex(1, m_captcha);
  connect(one.cancel, &QPushButton::clicked, this, &CaptchaFormModule::slotOnCancelClicked);
  connect(one.next, &QPushButton::clicked, this, &CaptchaFormModule::slotOnNextButtonClicked);
  connect(m_captcha, &GetCaptchaButton::signalError, this, &CaptchaFormModule::slotOnGetCaptchaResponseError);
  // Only step 1 is inserted here. The derived constructor must add page 1, which
  // onVerifyCaptchaResult() switches to.
  insertPage(0, one.page);
}

CaptchaFormModule::~CaptchaFormModule() = default;

// Checks the phone before the code and stops at the first bad field, so only one prompt shows and
// no request is sent for input that cannot be right.
void CaptchaFormModule::slotOnNextButtonClicked() {
  if (!Acceptable(m_phone)) {
    m_phone->ShowPrompt(QString(), QString::fromUtf8("无效手机号！"), kPromptMs);
    return;
  }
  if (!Acceptable(m_code)) {
    m_code->ShowPrompt(QString(), QString::fromUtf8("无效验证码！"), kPromptMs);
    return;
  }
  // Locked so that the text on screen stays the text being verified; updateView() unlocks both
  // when the result is handled.
  m_phone->setEnabled(false);
  m_code->setEnabled(false);
  const int id = nextRequest();
  IUserCenter* users = m_services.users ? m_services.users() : nullptr;
  if (!users) return;
  // The callback carries the id taken for this request, and an answer whose id is no longer
  // current is dropped, so a late one cannot switch pages. The answer is run through OnGui because
  // it touches widgets.
  users->VerifyCaptcha(m_code->text().toStdWString().c_str(), lumisk::OnGui(this, [this, id](AccessError error) {
                         if (!isCurrentRequest(id)) return;
                         onVerifyCaptchaResult(error.code, QString::fromStdWString(error.message));
                       }));
}

// Code 0 means verified; any other code shows the message and leaves the typed text for another
// try. The phone and code fields are not cleared on success, since step 2 reads them.
void CaptchaFormModule::onVerifyCaptchaResult(int code, const QString& message) {
  if (code != 0) {
    showErrorPage(message);
  } else {
    switchPage(1);
    // Ends a running countdown and makes the button ignore an answer to a send that is still
    // pending.
    m_captcha->reset();
  }
  // Virtual: the derived class enables the fields of both steps, after success and failure alike.
  updateView();
}

void CaptchaFormModule::slotOnCancelClicked() {
  // Cleared before the signal, so a receiver already finds step 1 empty.
  m_phone->clear();
  m_code->clear();
  emit signalCancel();
}

void CaptchaFormModule::slotOnGetCaptchaResponseError(QString errMsg) { showErrorPage(errMsg); }

CreateAccountsWidget::CreateAccountsWidget(QWidget* parent, startup::Services services)
    : CaptchaFormModule(parent, std::move(services), "CreateAccountsWidget", "请输入手机号码以注册", GetCaptchaButton::Registration) {
  // Must equal the prefix given to the base constructor: the style sheet below uses it to reach
  // the step 1 widgets, which the base has already named.
  const QString prefix = "CreateAccountsWidget";

  QVBoxLayout* layout = nullptr;
  QWidget* two = Page(this, &layout);
  layout->addSpacing(98);
  m_nickname = Field(prefix + "_NicknameInput", 231, 35, InputValidatorFactory::Nickname, two);
  AddRightRow(layout, Label("昵 称：", prefix + "_NicknameLabel", two), m_nickname);
  layout->addSpacing(10);
  m_password = Field(prefix + "_PasswordInput", 231, 35, InputValidatorFactory::Password, two);
  AddRightRow(layout, Label("密 码：", prefix + "_PasswordLabel", two), m_password);
  layout->addSpacing(10);
  m_retype = Field(prefix + "_RetypePasswordInput", 231, 35, InputValidatorFactory::Password, two);
  AddRightRow(layout, Label("密码确认：", prefix + "_RetypePasswordLabel", two), m_retype);
  layout->addSpacing(24);
  QHBoxLayout* row = Row();
  EnhancedPushButton* finish = Button("完成注册", prefix + "_FinishBtn", two);
  row->addWidget(finish);
  layout->addLayout(row);
  layout->addStretch();
  row = Row(Qt::AlignLeft);
  row->addSpacing(10);
  // Without a webSite service the link is just "/disclaimer".
  const QString link = (m_services.webSite ? m_services.webSite() : QString()) + "/disclaimer";
  m_agreement = new QLabel(two);
  m_agreement->setTextFormat(Qt::RichText);
  // The link goes into an HTML attribute, so it is escaped: an "&" in the address becomes "&amp;"
  // and a quote cannot end the attribute early.
  m_agreement->setText(QString::fromUtf8("<p><span style=\"font-size:10pt;color:#ffffff;\">点击注册按钮代表您同意遵守 "
                                         "</span><a href=\"%1\"><span style=\"font-size:10pt;color:#1046f6;\">"
                                         "隐私声明和服务条款</span></a></p>")
                           .arg(link.toHtmlEscaped()));
  // Through the services, so tests see the address and the client opens
  // the system browser.
  m_agreement->setOpenExternalLinks(false);
  m_agreement->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // With external links off, the label emits linkActivated instead of opening the address itself.
  connect(m_agreement, &QLabel::linkActivated, this, [this](const QString& url) {
    FennimorUtil::OpenWebLink(url, m_services.openUrl, L"CreateAccountsWidget agreement");
  });
  row->addWidget(m_agreement);
  layout->addLayout(row);
  layout->addSpacing(10);
  connect(finish, &QPushButton::clicked, this, &CreateAccountsWidget::slotOnFinishedButtonClicked);
  // The index is fixed by the base class, which switches to page 1 after the code is verified.
  insertPage(1, two);
  setHomePage(0);

  setStyleSheet(AccountFormStyle(prefix,
                          {prefix + "_PhoneNumberLabel", prefix + "_VerificationCodeLabel", prefix + "_NicknameLabel",
                           prefix + "_PasswordLabel", prefix + "_RetypePasswordLabel"},
                          {prefix + "_NicknameInput", prefix + "_PasswordInput", prefix + "_RetypePasswordInput"},
                          {prefix + "_NextBtn", prefix + "_FinishBtn"}));
}

CreateAccountsWidget::~CreateAccountsWidget() = default;

// Enables the fields of both steps at once, so the same call serves the end of verification and
// the end of registration.
void CreateAccountsWidget::updateView() {
  for (LineEditPrompt* field : {m_phone, m_code, m_nickname, m_password, m_retype}) field->setEnabled(true);
}

// The checks run in order and the first failure stops: nickname, password pattern, password
// digest, then the repeated password.
void CreateAccountsWidget::slotOnFinishedButtonClicked() {
  if (!Acceptable(m_nickname)) {
    m_nickname->ShowPrompt(QString(), QString::fromUtf8("无效昵称！"), kPromptMs);
    return;
  }
  if (!Acceptable(m_password)) {
    m_password->ShowPrompt(QString(), QString::fromUtf8("无效密码！"), kPromptMs);
    return;
  }
  if (!PasswordDigestible(m_password, kPromptMs)) return;
  // The second field needs no pattern check of its own: text equal to an accepted password is
  // acceptable too.
  if (m_retype->text() != m_password->text()) {
    m_retype->ShowPrompt(QString(), QString::fromUtf8("两次密码输入不一致！"), kPromptMs);
    return;
  }
  m_nickname->setEnabled(false);
  m_password->setEnabled(false);
  m_retype->setEnabled(false);
  // Phone and code come from the step 1 fields, which are hidden now but still hold the verified
  // text.
  UserRegisterInfo info;
  info.phone = m_phone->text().toStdWString();
  info.uname = m_nickname->text().toStdWString();
  info.password = m_password->text().toStdWString();
  info.captcha = m_code->text().toStdWString();
  const int id = nextRequest();
  IUserCenter* users = m_services.users ? m_services.users() : nullptr;
  if (!users) return;
  users->Register(info, lumisk::OnGui(this, [this, id](AccessError error) {
                    if (!isCurrentRequest(id)) return;
                    onRegisterResult(error.code, QString::fromStdWString(error.message));
                  }));
}

// After a failure the form stays filled, so the user can correct it and send again.
void CreateAccountsWidget::onRegisterResult(int code, const QString& message) {
  if (code != 0) {
    showErrorPage(message);
    updateView();
    return;
  }
  // Must come before the clearing below, as the signal carries the phone number read from the
  // field.
  emit signalFinished(m_phone->text());
  showHomePage();
  for (LineEditPrompt* field : {m_phone, m_code, m_nickname, m_password, m_retype}) field->clear();
  updateView();
}


ResetPasswordWidget::ResetPasswordWidget(QWidget* parent, startup::Services services)
    : CaptchaFormModule(parent, std::move(services), "ResetPasswordWidget", "请您注册的手机号", GetCaptchaButton::PasswordReset) {
  // Same role as in CreateAccountsWidget: it has to match the base's prefix for the style sheet to
  // find the step 1 widgets.
  const QString prefix = "ResetPasswordWidget";

  QVBoxLayout* layout = nullptr;
  QWidget* two = Page(this, &layout);
  layout->addSpacing(120);
  QHBoxLayout* row = Row(Qt::AlignLeft);
  row->addSpacing(75);
  row->addWidget(Label("新 密 码：", prefix + "_NewPasswordLabel", two));
  row->addSpacing(8);
  m_password = Field(prefix + "_NewPasswordInput", 236, 35, InputValidatorFactory::Password, two);
  row->addWidget(m_password);
  row->addStretch();
  layout->addLayout(row);
  layout->addSpacing(14);
  m_retype = Field(prefix + "_RetypePasswordInput", 231, 35, InputValidatorFactory::Password, two);
  AddRightRow(layout, Label("密码确认：", prefix + "_RetypePasswordLabel", two), m_retype);
  layout->addStretch();
  row = Row();
  // Shares the object name of the step 1 next button, so one entry in the style list covers both.
  // A lookup by that name alone cannot tell them apart.
  EnhancedPushButton* confirm = Button("确认修改", prefix + "_NextBtn", two);
  row->addWidget(confirm);
  layout->addLayout(row);
  layout->addSpacing(44);
  connect(confirm, &QPushButton::clicked, this, &ResetPasswordWidget::slotOnFinishedButtonClicked);
  insertPage(1, two);
  setHomePage(0);

  setStyleSheet(AccountFormStyle(prefix,
                          {prefix + "_PhoneNumberLabel", prefix + "_VerificationCodeLabel",
                           prefix + "_NewPasswordLabel", prefix + "_RetypePasswordLabel"},
                          {prefix + "_NewPasswordInput", prefix + "_RetypePasswordInput"}, {prefix + "_NextBtn"}));
}

ResetPasswordWidget::~ResetPasswordWidget() = default;

// Covers step 1 too, because the base class calls this after verifying the code.
void ResetPasswordWidget::updateView() {
  for (LineEditPrompt* field : {m_phone, m_code, m_password, m_retype}) field->setEnabled(true);
}

// Same order of checks as in registration, without a nickname: pattern, digest, then equality with
// the repeated password.
void ResetPasswordWidget::slotOnFinishedButtonClicked() {
  if (!Acceptable(m_password)) {
    m_password->ShowPrompt(QString(), QString::fromUtf8("无效密码！"), kPromptMs);
    return;
  }
  if (!PasswordDigestible(m_password, kPromptMs)) return;
  if (m_retype->text() != m_password->text()) {
    m_retype->ShowPrompt(QString(), QString::fromUtf8("两次密码输入不一致！"), kPromptMs);
    return;
  }
  m_password->setEnabled(false);
  m_retype->setEnabled(false);
  // The phone number and code typed in step 1 are sent along with the new password.
  PasswordResetInfo info;
  info.phone = m_phone->text().toStdWString();
  info.password = m_password->text().toStdWString();
  info.captcha = m_code->text().toStdWString();
  IUserCenter* users = m_services.users ? m_services.users() : nullptr;
  if (!users) return;
  // Not filtered by the request counter: a change made while the dialog was
  // minimised still returns to the login form.
  users->ModifyPassword(info, lumisk::OnGui(this, [this](AccessError error) {
                          onModifyPasswordResult(error.code, QString::fromStdWString(error.message));
                        }));
}

// Can run after the user has moved on, since the answer is not matched to a request. Success emits
// the signal, goes back to step 1 and empties the form; failure keeps the text. Both ways the
// fields are enabled again.
void ResetPasswordWidget::onModifyPasswordResult(int code, const QString& message) {
  if (code != 0) {
    showErrorPage(message);
  } else {
    emit signalFinished();
    showHomePage();
    for (LineEditPrompt* field : {m_phone, m_code, m_password, m_retype}) field->clear();
  }
  updateView();
}

