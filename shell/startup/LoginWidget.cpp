/*
 * Runs the sign-in form and its progress page, from choosing an account to recording a successful
 * login. The account box drives the password field and the two ticks through the history model,
 * and m_state records whether the field holds a mask, a typed password or nothing yet. A login
 * passes through startLogin to the user centre, then to the market's Init, and comes back on the
 * GUI thread in onReplyOnGui, which drops replies of cancelled or superseded requests.
 * onLoginFinished then shows the error or updates the history and announces success.
 */
#include "startup/LoginWidget.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "base/ProgramLog.h"
#include "qtservices/GuiThread.h"
#include "shell/HistoricalAccountsModel.h"
#include "startup/LoginPortrait.h"
#include "stockmarket/StockCommon.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/ComboBoxPrompt.h"
#include "widgets/controls/EnhancedPushButton.h"
#include "widgets/controls/LineEditPrompt.h"

namespace {

const int kLoginPromptMs = 1000;
// Shown in place of a remembered password. Its eight characters are fixed and say nothing about
// the real length; slotOnLoginButtonClicked sends an empty password instead of it.
const char kMask[] = "********";

// The row is created without a parent; the addLayout call that follows at each use hands it to the
// enclosing layout, which then owns it.
QHBoxLayout* LoginRow() {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  return row;
}

// The selectors go by object name, so each name here must equal the one given with setObjectName
// in initializeUI; a renamed widget silently loses its look.
const char kStyle[] =
    "QPushButton#LoginWidget_LoginBtn{border:none;font-family:\"微软雅黑\";font-size:18px;color:#ffffff;"
    "background-image:url(:/startup/Resources/startup/common/next_default.png);}"
    "QPushButton#LoginWidget_LoginBtn:hover{background-image:url(:/startup/Resources/startup/common/next_hover.png);}"
    "QPushButton#LoginWidget_LoginBtn:pressed{"
    "background-image:url(:/startup/Resources/startup/common/next_clicked.png);}"
    "QLineEdit#LoginWidget_PasswordInput,QComboBox#LoginWidget_AccountInput{font-family:\"微软雅黑\";"
    "font-size:14px;color:#ffffff;border:none;border-image:url(:/startup/Resources/startup/login/input.png);}"
    "QComboBox#LoginWidget_AccountInput::drop-down{border:none;margin-top:15px;margin-right:8px;}"
    "QComboBox#LoginWidget_AccountInput::down-arrow{image:url(:/startup/Resources/startup/login/arrow.png);}"
    // The remembered accounts' list: the skin's panel colours, light text on
    // every row, the row under the mouse or chosen in the selection colour.
    "QListView#LoginWidget_AccountList{background:#1c1e22;border:1px solid #000000;outline:none;"
    "font-family:\"微软雅黑\";font-size:14px;color:#cccccc;}"
    "QListView#LoginWidget_AccountList::item{min-height:26px;padding-left:8px;color:#cccccc;background:#1c1e22;}"
    "QListView#LoginWidget_AccountList::item:hover,QListView#LoginWidget_AccountList::item:selected{"
    "color:#ffffff;background:#102848;}"
    "QPushButton#LoginWidget_CreateAccountsBtn{background:transparent;border:none;font-family:\"微软雅黑\";"
    "font-size:16px;color:#fd0126;}"
    "QPushButton#LoginWidget_CreateAccountsBtn:hover{color:#a00118;}"
    "QPushButton#LoginWidget_CreateAccountsBtn:pressed{color:#7c0012;}"
    "QPushButton#LoginWidget_ResetPasswordBtn{background:transparent;border:none;font-family:\"微软雅黑\";"
    "font-size:16px;color:#cadb39;}"
    "QPushButton#LoginWidget_ResetPasswordBtn:hover{color:#a6b61b;}"
    "QPushButton#LoginWidget_ResetPasswordBtn:pressed{color:#606b01;}"
    "QCheckBox#LoginWidget_StorePasswordCheckBox,QCheckBox#LoginWidget_AutoLoginCheckBox{"
    "font-family:\"微软雅黑\";font-size:12px;color:#ffffff;}"
    "QCheckBox#LoginWidget_StorePasswordCheckBox::indicator,QCheckBox#LoginWidget_AutoLoginCheckBox::indicator{"
    "background:transparent;border:none;image:url(:/startup/Resources/startup/login/check.png);}"
    "QCheckBox#LoginWidget_StorePasswordCheckBox::indicator:checked,"
    "QCheckBox#LoginWidget_AutoLoginCheckBox::indicator:checked{"
    "image:url(:/startup/Resources/startup/login/checked.png);}"
    "QPushButton#LoginWidget_CancelBtn{border:none;font-family:\"微软雅黑\";font-size:18px;color:#ffffff;"
    "background-image:url(:/startup/Resources/startup/login/cancel_default.png);}"
    "QPushButton#LoginWidget_CancelBtn:hover{"
    "background-image:url(:/startup/Resources/startup/login/cancel_hover.png);}"
    "QPushButton#LoginWidget_CancelBtn:pressed{"
    "background-image:url(:/startup/Resources/startup/login/cancel_pressed.png);}"
    "QLabel#LoginWidget_OnLoginTextLabel{font-family:\"微软雅黑\";font-size:12px;color:#ffffff;}";

}  // namespace

LoginWidget::LoginWidget(QWidget* parent, startup::Services services)
    : StartupModule(parent), SetTabOrderIndexIF(this), m_services(std::move(services)) {
  initializeUI();
  loadStyle();
  // The combo's signals are connected only at the end of initializeUI, so a selection made while
  // the model was set has not reached the form. This call fills in the password field and ticks
  // for it.
  slotOnAccountSelectionChanged();
}

LoginWidget::~LoginWidget() = default;

void LoginWidget::initializeUI() {
  // Page 0: the login form.
  auto* form = new QWidget(this);
  auto* layout = new QVBoxLayout(form);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addSpacing(120);

  QHBoxLayout* row = LoginRow();
  row->addSpacing(78);
  m_account = new ComboBoxPrompt(form);
  m_account->setObjectName("LoginWidget_AccountInput");
  m_account->setEditable(true);
  m_account->setMaxVisibleItems(3);
  m_account->setFixedSize(236, 35);
  QString accountHint = QString::fromUtf8("请输入您的帐号");
  m_account->setPlaceholderText(accountHint);
  // The model asks for the signed-in user's id through the callback at the time it needs it, not
  // now, when nobody may be signed in.
  m_history = new HistoricalAccountsModel([this] { return startup::SignedInUid(m_services); }, m_account);
  m_account->setModel(m_history);
  // A view of its own, drawn by the style sheet's rules for its rows.
  auto* accounts = new QListView(m_account);
  accounts->setObjectName("LoginWidget_AccountList");
  m_account->setView(accounts);
  // The combo box's default delegate does not follow the ::item rules of the style sheet, such as
  // the row height and hover colour; QStyledItemDelegate does.
  m_account->setItemDelegate(new QStyledItemDelegate(m_account));
  row->addWidget(m_account);
  row->addSpacing(10);
  auto* create = new EnhancedPushButton(form);
  create->setObjectName("LoginWidget_CreateAccountsBtn");
  create->setText(QString::fromUtf8("注 册"));
  row->addWidget(create);
  row->addStretch();
  layout->addLayout(row);
  layout->addSpacing(20);

  row = LoginRow();
  row->addSpacing(78);
  m_password = new LineEditPrompt(form);
  m_password->setObjectName("LoginWidget_PasswordInput");
  m_password->setFixedSize(236, 35);
  m_password->setEchoMode(QLineEdit::Password);
  m_password->setPlaceholderText(QString::fromUtf8("登录密码"));
  row->addWidget(m_password);
  row->addSpacing(10);
  auto* reset = new EnhancedPushButton(form);
  reset->setObjectName("LoginWidget_ResetPasswordBtn");
  reset->setText(QString::fromUtf8("找回密码？"));
  row->addWidget(reset);
  row->addStretch();
  layout->addLayout(row);
  layout->addSpacing(16);

  row = LoginRow();
  row->addSpacing(78);
  m_storePassword = new QCheckBox(QString::fromUtf8("记住密码"), form);
  m_storePassword->setObjectName("LoginWidget_StorePasswordCheckBox");
  row->addWidget(m_storePassword);
  row->addSpacing(78);
  m_autoLogin = new QCheckBox(QString::fromUtf8("自动登录"), form);
  m_autoLogin->setObjectName("LoginWidget_AutoLoginCheckBox");
  row->addWidget(m_autoLogin);
  row->addStretch();
  layout->addLayout(row);
  layout->addStretch();

  row = LoginRow();
  row->setContentsMargins(0, 12, 0, 0);
  m_login = new EnhancedPushButton(form);
  m_login->setObjectName("LoginWidget_LoginBtn");
  m_login->setFixedSize(143, 35);
  m_login->setText(QString::fromUtf8("登 录"));
  row->addWidget(m_login);
  layout->addLayout(row);
  layout->addSpacing(34);

  SetTabOrderIndex(0, m_account);
  SetTabOrderIndex(1, m_password);
  SetTabOrderIndex(2, m_login);
  // eventFilter needs both fields: the account for Enter, the password for Enter and for the focus
  // changes that swap the mask.
  m_account->installEventFilter(this);
  m_password->installEventFilter(this);

  // Page 1: signing in.
  auto* progress = new QWidget(this);
  auto* column = new QVBoxLayout(progress);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  column->addSpacing(95);
  row = LoginRow();
  row->setAlignment(Qt::AlignCenter);
  auto* view = new LoginPortraitView(progress);
  view->setObjectName("LoginWidget_PortraitView");
  // The view is the model's parent and deletes it, so m_portraits stays valid as long as the
  // progress page does.
  m_portraits = new LoginPortraitModel(m_services, view);
  view->setModel(m_portraits);
  row->addWidget(view);
  column->addLayout(row);
  column->addSpacing(16);
  row = LoginRow();
  row->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(QString::fromUtf8("正在安全登录..."), progress);
  text->setObjectName("LoginWidget_OnLoginTextLabel");
  row->addWidget(text);
  column->addLayout(row);
  column->addStretch();
  row = LoginRow();
  row->setContentsMargins(0, 12, 0, 0);
  auto* cancel = new EnhancedPushButton(progress);
  cancel->setObjectName("LoginWidget_CancelBtn");
  cancel->setFixedSize(143, 35);
  cancel->setText(QString::fromUtf8("取消"));
  row->addWidget(cancel);
  column->addLayout(row);
  column->addSpacing(44);

  // The numbers are used elsewhere as they stand: switchPage(1) shows the progress page, while
  // switchPage(0), showErrorPage and the home page refer to the form.
  insertPage(0, form);
  insertPage(1, progress);
  setHomePage(0);

  // Connected last, when the widgets the slots reach for exist and the set-up above can no longer
  // trigger them.
  connect(create, &QPushButton::clicked, this, &LoginWidget::signalCreateAccounts);
  connect(reset, &QPushButton::clicked, this, &LoginWidget::signalResetPassword);
  connect(m_login, &QPushButton::clicked, this, &LoginWidget::slotOnLoginButtonClicked);
  connect(cancel, &QPushButton::clicked, this, &LoginWidget::slotOnCancelLoginButtonClicked);
  connect(m_account, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &LoginWidget::slotOnAccountSelectionChanged);
  connect(m_account, &QComboBox::editTextChanged, this, &LoginWidget::slotOnAccountTextEditted);
  connect(m_password, &QLineEdit::textChanged, this, &LoginWidget::slotOnPasswordTextEditted);
  connect(m_storePassword, &QCheckBox::stateChanged, this, &LoginWidget::slotOnStorePasswordChecked);
  connect(m_autoLogin, &QCheckBox::stateChanged, this, &LoginWidget::slotOnAutoLoginChecked);
}

void LoginWidget::loadStyle() { setStyleSheet(QString::fromUtf8(kStyle)); }

// Moves the password field to another state if the current one permits it; otherwise the state
// stays and the result is false. None can be reached from every state, and from Typed it is the
// only way out, so a typed password is not taken for a remembered one until the selection is
// reset. A remembered account goes None, Restored, Masked; focusing the field makes that Editing,
// and typing makes it Typed.
bool LoginWidget::changePasswordState(PasswordState to) {
  bool allowed = false;
  switch (m_state) {
    case PasswordStateNone:
      allowed = to == PasswordStateNone || to == PasswordStateRestored || to == PasswordStateTyped;
      break;
    case PasswordStateRestored:
      allowed = to == PasswordStateNone || to == PasswordStateMasked;
      break;
    case PasswordStateMasked:
      allowed = to == PasswordStateNone || to == PasswordStateEditing || to == PasswordStateTyped;
      break;
    case PasswordStateEditing:
      allowed = to == PasswordStateNone || to == PasswordStateMasked || to == PasswordStateTyped;
      break;
    case PasswordStateTyped:
      allowed = to == PasswordStateNone;
      break;
  }
  if (allowed) m_state = to;
  return allowed;
}

// Every change of the field made by the code goes through here. setText emits textChanged before
// it returns, so the flag is still up when slotOnPasswordTextEditted runs and the change does not
// count as typing.
void LoginWidget::setPasswordText(const QString& text) {
  m_programmaticEdit = true;
  m_password->setText(text);
  m_programmaticEdit = false;
}

void LoginWidget::updateView() {
  // Defaults for an account without a history row: both ticks on. In that case the function
  // returns just below and leaves the password field alone.
  m_storePassword->setChecked(true);
  m_autoLogin->setChecked(true);
  const QModelIndex row = m_history->index(m_account->currentIndex(), 0);
  if (!row.isValid()) return;
  const bool remembered = row.data(HistoricalAccountsModel::RestorePasswordRole).toBool();
  if (remembered) {
    // Passes from None only, so a caller must reset the state first, as
    // slotOnAccountSelectionChanged does. If refused, the field keeps its text.
    if (changePasswordState(PasswordStateRestored)) {
      setPasswordText(QString::fromLatin1(kMask));
      changePasswordState(PasswordStateMasked);
    }
  } else {
    setPasswordText(QString());
    // Without a remembered credential the field counts as typed at once, so the login button takes
    // its text literally and focus changes leave it alone.
    changePasswordState(PasswordStateTyped);
  }
  // The order matters: clearing this tick also clears auto-login through its slot, and setting
  // auto-login afterwards ticks this one again. The row's auto-login value therefore has the last
  // word.
  m_storePassword->setChecked(remembered);
  const bool masked = row.data(HistoricalAccountsModel::MaskAutoLoginRole).toBool();
  m_autoLogin->setChecked(masked ? false : row.data(HistoricalAccountsModel::AutoLoginRole).toBool());
}

void LoginWidget::slotSetDefaultUserName(QString username) {
  // The name goes first, because its edit signal may select a history row and fill in the mask and
  // that row's ticks; the lines after it override them.
  m_account->setCurrentText(username);
  setPasswordText(QString());
  m_storePassword->setChecked(true);
  m_autoLogin->setChecked(true);
}

void LoginWidget::slotOnAccountSelectionChanged() {
  m_storePassword->setChecked(false);
  m_autoLogin->setChecked(false);
  // Needed before updateView: from Typed or Masked the step to Restored would be refused, and the
  // newly chosen account would keep the previous one's password text.
  changePasswordState(PasswordStateNone);
  updateView();
}

void LoginWidget::slotOnAccountTextEditted() {
  const QString text = m_account->currentText();
  qDebug() << "current account:" << text;
  // Case counts: with "Anna" in the history, "anna" is treated as a new account.
  const int found = m_account->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (found < 0) {
    // A password belongs to one account, so a name outside the history starts with an empty field.
    setPasswordText(QString());
    changePasswordState(PasswordStateTyped);
  } else if (found == m_account->currentIndex()) {
    // Selecting the index that is already current emits no signal, so the refresh is called
    // directly. With "anna" selected, typing "annab" empties the password; deleting the "b" finds
    // the same row again and brings its mask back.
    slotOnAccountSelectionChanged();
  } else {
    // The index change emits currentIndexChanged, which runs slotOnAccountSelectionChanged.
    m_account->setCurrentIndex(found);
  }
}

void LoginWidget::slotOnPasswordTextEditted() {
  if (!m_programmaticEdit) changePasswordState(PasswordStateTyped);
}

void LoginWidget::slotOnStorePasswordChecked(int state) {
  // Together with slotOnAutoLoginChecked this keeps one rule: auto-login is ticked only while the
  // password is stored. Each slot reacts to one direction only, so the two cannot set each other
  // off endlessly.
  if (state == Qt::Unchecked) m_autoLogin->setChecked(false);
}

void LoginWidget::slotOnAutoLoginChecked(int state) {
  if (state == Qt::Checked) m_storePassword->setChecked(true);
}

bool LoginWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == m_account) {
        // The focus change reaches this filter again as FocusIn and clears a mask. Returning true
        // keeps the key from the combo box's own Enter handling.
        m_password->setFocus(Qt::TabFocusReason);
        return true;
      }
      if (watched == m_password) {
        m_login->click();
        return true;
      }
    }
  } else if (watched == m_password && event->type() == QEvent::FocusIn) {
    // The mask is removed on entry, so that new characters are not appended to the asterisks.
    if (m_state == PasswordStateMasked) {
      setPasswordText(QString());
      changePasswordState(PasswordStateEditing);
    }
  } else if (watched == m_password && event->type() == QEvent::FocusOut) {
    // Still Editing means nothing was typed since the focus came, as a keystroke would have made
    // it Typed. The remembered credential therefore still holds and the mask returns.
    if (m_state == PasswordStateEditing) {
      setPasswordText(QString::fromLatin1(kMask));
      changePasswordState(PasswordStateMasked);
    }
  }
  return StartupModule::eventFilter(watched, event);
}

void LoginWidget::slotOnLoginButtonClicked() {
  const QString account = m_account->currentText();
  if (account.isEmpty()) {
    m_account->ShowPrompt(QString(), QString::fromUtf8("用户名不能为空！"), kLoginPromptMs);
    return;
  }
  if (m_password->text().isEmpty()) {
    m_password->ShowPrompt(QString(), QString::fromUtf8("密码不能为空！"), kLoginPromptMs);
    return;
  }
  // Before the page is switched, so that the progress page opens with this account's portrait and
  // name.
  m_portraits->setCurrentAccount(account);
  switchPage(1);
  // The mask stands for the credential the user centre keeps.
  const QString password = m_state == PasswordStateMasked ? QString() : m_password->text();
  WriteProgramLogNoMask(L"Login Module: prepare to login.");
  startLogin(account, password, false);
}

// Signs in without a click when the selected history row allows it. The stored roles decide, not
// the ticks on the form, and the password is sent empty, as for a masked field.
void LoginWidget::slotAutoLogin() {
  const QModelIndex row = m_history->index(m_account->currentIndex(), 0);
  if (!row.isValid()) return;
  if (row.data(HistoricalAccountsModel::MaskAutoLoginRole).toBool() ||
      !row.data(HistoricalAccountsModel::AutoLoginRole).toBool())
    return;
  const QString account = m_account->currentText();
  m_portraits->setCurrentAccount(account);
  switchPage(1);
  WriteProgramLogNoMask(L"Login Module: prepare to auto login.");
  startLogin(account, QString(), true);
}

void LoginWidget::startLogin(const QString& account, const QString& password, bool automatic) {
  // Taken before the call, so that replies to earlier requests no longer count as current.
  const int id = nextRequest();
  WriteProgramLogNoMask(L"Login Module: ID generated: %d", id);
  m_inProgress = true;
  IUserCenter* users = m_services.users ? m_services.users() : nullptr;
  if (!users) return;
  // Without the tick the user centre forgets the credential once it signed in.
  users->SetRememberPassword(m_storePassword->isChecked());
  // The guard is taken here, on the GUI thread, for every later hand-off.
  lumisk::GuiGuard guard(this);
  // A copy, so that the callback can ask for the market service without touching the widget, which
  // may be gone by then.
  startup::Services services = m_services;
  // Carries a result to the GUI thread. The widget is looked up there, not where the reply
  // arrives; if it has been destroyed, the cast yields null and the reply is dropped.
  auto post = [guard, id, automatic](bool afterMarket, int code, QString message) {
    lumisk::PostToGui(guard, [guard, id, automatic, afterMarket, code, message] {
      if (auto* self = qobject_cast<LoginWidget*>(guard.data()))
        self->onReplyOnGui(id, automatic, afterMarket, code, message);
    });
  };
  // The two wide strings are temporaries that live until Login returns; the pointers must not be
  // used after that. The callback captures its values by copy for the same reason: it may run
  // later.
  users->Login(account.toStdWString().c_str(), password.toStdWString().c_str(),
               [post, services, id, automatic](AccessError error) {
                 if (automatic) {
                   WriteProgramLogNoMask(L"Login Module:Auto Login Response: %d, %u, %s", id,
                                         static_cast<unsigned>(error.code), error.message.c_str());
                 } else {
                   // The cast makes negative codes large: -1 is logged as 4294967295.
                   WriteProgramLogNoMask(L"Login Module: Login Response: id(%d), code(%u), msg(%s)", id,
                                         static_cast<unsigned>(error.code), error.message.c_str());
                 }
                 // A refused sign-in ends here and the market is not started. It is posted with
                 // afterMarket false, so onReplyOnGui does not test m_inProgress for it.
                 if (error.code != 0) {
                   post(false, error.code, QString::fromStdWString(error.message));
                   return;
                 }
                 IStockCommon* market = services.market ? services.market() : nullptr;
                 if (!market) {
                   // The sign-in itself worked, but without the market it is reported as failed;
                   // -1 stands in for a service code, and being non-zero it leads to the error
                   // page.
                   post(true, -1, QString::fromUtf8("连接服务器失败，请稍后重试！"));
                   return;
                 }
                 market->Init([post, error](bool ok) {
                   if (ok) {
                     // The code is 0 here, as other values returned above.
                     post(true, error.code, QString::fromStdWString(error.message));
                   } else {
                     post(true, -1, QString::fromUtf8("连接服务器失败，请稍后重试！"));
                   }
                 });
               });
}

// Two tests guard the result. The flag stops a market completion after a cancel. The request id
// covers the case where a new login has raised the flag again: with request 3 cancelled and 4
// running, a market reply for 3 passes the first test and fails the second.
void LoginWidget::onReplyOnGui(int id, bool automatic, bool afterMarket, int code, const QString& message) {
  // A market completion after a cancel says nothing.
  if (afterMarket && !m_inProgress) return;
  const int current = requestCounter();
  if (automatic) {
    WriteProgramLogNoMask(L"Login Module:Auto Login Validate ID: req(%d), cur(%d)", id, current);
  } else {
    WriteProgramLogNoMask(L"Login Module: Validate ID: req(%d), cur(%d)", id, current);
  }
  if (!isCurrentRequest(id)) {
    if (automatic) {
      WriteProgramLogNoMask(L"Login Module: Validate ID: failed req(%d), cur(%d)", id, current);
    } else {
      WriteProgramLogNoMask(L"Login Module:Login Validate ID: failed req(%d), cur(%d)", id, current);
    }
    return;
  }
  if (automatic) {
    WriteProgramLogNoMask(L"Login Module:Auto Login Validate ID: OK req(%d), cur(%d)", id, current);
  } else {
    WriteProgramLogNoMask(L"Login Module:Login Validate ID: OK req(%d), cur(%d)", id, current);
  }
  onLoginFinished(code, message);
}

void LoginWidget::onLoginFinished(int code, const QString& message) {
  if (code != 0) {
    showErrorPage(message, 0);
    // A typed password is cleared for another try. A mask is kept, since it stands for the stored
    // credential and can be sent again.
    if (m_state == PasswordStateTyped) setPasswordText(QString());
    return;
  }
  // Read before the history changes: inserting or moving rows can shift the combo's current index,
  // and its slot would then overwrite the ticks.
  const QString account = m_account->currentText();
  const bool remember = m_storePassword->isChecked();
  const bool autoLogin = m_autoLogin->isChecked();
  const int found = m_history->indexOf(account);
  if (found < 0) {
    m_history->insertRow(0);
    const QModelIndex top = m_history->index(0, 0);
    m_history->setData(top, account, HistoricalAccountsModel::AccountRole);
    m_history->setData(top, remember, HistoricalAccountsModel::RestorePasswordRole);
    m_history->setData(top, autoLogin, HistoricalAccountsModel::AutoLoginRole);
    // The id is written only for a new row; the branch for a known account leaves the row's id as
    // it is.
    m_history->setData(top, startup::SignedInUid(m_services), HistoricalAccountsModel::UserIdRole);
  } else {
    const QModelIndex row = m_history->index(found, 0);
    m_history->setData(row, remember, HistoricalAccountsModel::RestorePasswordRole);
    m_history->setData(row, autoLogin, HistoricalAccountsModel::AutoLoginRole);
    m_history->moveToTop(row);
  }
  // After both branches, so that the new order and flags are saved together.
  m_history->save();
  m_portraits->requestUserDetail();
  emit signalLoginSuccess();
  showHomePage();
  setPasswordText(QString());
  // The form shows the account just signed in, now at the top, as a fresh
  // selection (its mask when remembered).
  {
    // Selecting row 0 would emit a signal or not, depending on whether it was already current.
    // With signals blocked, the call below refreshes the form exactly once in either case.
    const QSignalBlocker quiet(m_account);
    m_account->setCurrentIndex(0);
  }
  // Takes the state out of Typed and puts the mask back if the account is remembered.
  slotOnAccountSelectionChanged();
}

void LoginWidget::slotOnCancelLoginButtonClicked() {
  // The user centre drops the pending callback and the half-made sign-in.
  IUserCenter* users = m_services.users ? m_services.users() : nullptr;
  if (users) users->ClearUserInfo();
  // Makes onReplyOnGui drop a market completion that is still under way. The next startLogin
  // raises the flag again, and from then on the request id holds old replies back.
  m_inProgress = false;
  switchPage(0);
}
