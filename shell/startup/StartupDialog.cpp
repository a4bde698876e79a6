/*
 * Builds the frameless start-up window and moves the user between its sign-in, account creation
 * and password reset forms, which sit on one stack under a row with the minimize and close
 * buttons. The forms never switch themselves: they emit signals, and the dialog answers through
 * switchModule. One shared dialog is created on demand from services chosen beforehand. After a
 * successful sign-in that shared dialog forgets itself, hands its portrait model to a session-wide
 * pointer and is deleted.
 */
#include "shell/StartupDialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmapCache>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <memory>

#include "shell/FrameWork.h"
#include "shell/HistoricalAccountsModel.h"
#include "startup/AccountForms.h"
#include "startup/LoginPortrait.h"
#include "startup/LoginWidget.h"
#include "startup/StartupServices.h"

namespace {

// Held by pointer so that null can mean "not set yet", which getInstance tests before it falls
// back to the frame's services.
std::unique_ptr<startup::Services>& ChosenServices() {
  static std::unique_ptr<startup::Services> services;
  return services;
}

StartupDialog*& Instance() {
  static StartupDialog* instance = nullptr;
  return instance;
}

// The account portraits of the released dialog, kept for the session.
LoginPortraitModel* g_keptPortraits = nullptr;

// The selectors match the object names given in initializeUI; renaming a widget there without
// changing this text leaves it unstyled.
const char kDialogStyle[] =
    "QWidget#CreateAccountsWidget_BkWidget{background-image:url(:/startup/Resources/startup/background.png);}"
    "QPushButton#CreateAccountsWidget_MinimizeBtn{background:transparent;"
    "border-image:url(:/startup/Resources/startup/minimize_default.png);}"
    "QPushButton#CreateAccountsWidget_MinimizeBtn:pressed{"
    "border-image:url(:/startup/Resources/startup/minimize_pressed.png);}"
    "QPushButton#CreateAccountsWidget_MinimizeBtn:hover{"
    "border-image:url(:/startup/Resources/startup/minimize_hover.png);}"
    "QPushButton#CreateAccountsWidget_CloseBtn{background:transparent;"
    "border-image:url(:/startup/Resources/startup/close_default.png);}"
    "QPushButton#CreateAccountsWidget_CloseBtn:pressed{"
    "border-image:url(:/startup/Resources/startup/close_pressed.png);}"
    "QPushButton#CreateAccountsWidget_CloseBtn:hover{border-image:url(:/startup/Resources/startup/close_hover.png);}";

}  // namespace

StartupDialog& StartupDialog::getInstance() {
  StartupDialog*& instance = Instance();
  if (!instance) {
    // The frame hands its services in before it first asks; without them the
    // dialog reaches no service.
    if (!ChosenServices()) SetServices(startup::ServicesOf(shell::Services()));
    instance = new StartupDialog(*ChosenServices());
  }
  return *instance;
}

// Replaces the stored copy only. A dialog that already exists is not rebuilt, so call this before
// the first getInstance.
void StartupDialog::SetServices(const startup::Services& services) {
  ChosenServices() = std::make_unique<startup::Services>(services);
}

StartupDialog::StartupDialog(const startup::Services& services, QWidget* parent) : ResizableFramelessWidget(parent) {
  // The lambda owns a copy of the services, since the reference may not outlive the constructor,
  // and it asks for the id at each call, so a later sign-in is seen.
  m_signedInUid = [services] { return startup::SignedInUid(services); };
  initializeUI(services);
  loadStyle();
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowIcon(QIcon(":/telegraph/Resources/telegraph/mini_tlg.ico"));
  setWindowTitle("Quorvane");
  setFixedSize(519, 398);
  // Queued: the automatic sign-in starts once the event loop runs.
  emit signalAutoLogin();
}

StartupDialog::~StartupDialog() = default;

StartupModule* StartupDialog::module(int index) const {
  return index >= 0 && index < MAX_MODULE_NUM ? m_modules[index] : nullptr;
}

int StartupDialog::currentModule() const { return m_stack->currentIndex(); }

void StartupDialog::initializeUI(const startup::Services& services) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* background = new QWidget(this);
  background->setObjectName("CreateAccountsWidget_BkWidget");
  background->setAttribute(Qt::WA_StyledBackground);
  layout->addWidget(background);
  auto* column = new QVBoxLayout(background);
  column->setSpacing(0);
  column->setContentsMargins(20, 19, 20, 19);
  column->setAlignment(Qt::AlignTop);
  column->addSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  row->setAlignment(Qt::AlignRight);
  auto* minimize = new QPushButton(background);
  minimize->setObjectName("CreateAccountsWidget_MinimizeBtn");
  minimize->setFixedSize(24, 24);
  row->addWidget(minimize);
  row->addSpacing(18);
  auto* close = new QPushButton(background);
  close->setObjectName("CreateAccountsWidget_CloseBtn");
  close->setFixedSize(24, 24);
  row->addWidget(close);
  row->addSpacing(10);
  column->addLayout(row);
  column->addSpacing(12);
  auto* holder = new QWidget(background);
  // The heights have to fit the fixed 398 px window: margins 19 + 19, spacings 12 + 12, buttons 24
  // and this holder 310 make 396.
  holder->setFixedHeight(310);
  m_stack = new QStackedLayout(holder);
  column->addWidget(holder);
  connect(minimize, &QPushButton::clicked, this, &StartupDialog::slotOnMinimizeButtonClicked);
  connect(close, &QPushButton::clicked, this, &StartupDialog::slotOnCloseButtonClicked);

  auto* login = new LoginWidget(this, services);
  connect(login, &LoginWidget::signalCreateAccounts, this, [this] { switchModule(CreateAccountsModule); });
  connect(login, &LoginWidget::signalResetPassword, this, [this] { switchModule(ResetPasswordModule); });
  // A direct connection would run the sign-in inside the constructor, before getInstance has
  // stored the pointer; slotOnLoginSuccess would then compare against null and skip the release.
  connect(this, &StartupDialog::signalAutoLogin, login, &LoginWidget::slotAutoLogin, Qt::QueuedConnection);
  connect(login, &LoginWidget::signalLoginSuccess, this, &StartupDialog::slotOnLoginSuccess);
  // The array slot and the stack position must be the same number, because switchModule uses one
  // index for both. The stack appends an index past its end, so the modules are inserted in rising
  // order.
  m_modules[LoginModule] = login;
  m_stack->insertWidget(LoginModule, login);

  auto* create = new CreateAccountsWidget(this, services);
  connect(create, &CreateAccountsWidget::signalFinished, this, [this] { switchModule(LoginModule); });
  connect(create, &CreateAccountsWidget::signalCancel, this, [this] { switchModule(LoginModule); });
  // Slots run in the order they were connected, so the login module has been refreshed and shown
  // by the time the new name reaches it.
  connect(create, &CreateAccountsWidget::signalFinished, login, &LoginWidget::slotSetDefaultUserName);
  m_modules[CreateAccountsModule] = create;
  m_stack->insertWidget(CreateAccountsModule, create);

  auto* reset = new ResetPasswordWidget(this, services);
  connect(reset, &ResetPasswordWidget::signalFinished, this, [this] { switchModule(LoginModule); });
  connect(reset, &ResetPasswordWidget::signalCancel, this, [this] { switchModule(LoginModule); });
  m_modules[ResetPasswordModule] = reset;
  m_stack->insertWidget(ResetPasswordModule, reset);
  m_stack->setCurrentIndex(LoginModule);
}

void StartupDialog::loadStyle() { setStyleSheet(QString::fromUtf8(kDialogStyle)); }

void StartupDialog::switchModule(int module) {
  if (module < 0 || module > ResetPasswordModule) return;
  // Refreshed while still hidden, so the old contents do not flash up. Making the module current
  // then shows it, and StartupModule::showEvent brings it to its home page.
  m_modules[module]->updateView();
  m_stack->setCurrentIndex(module);
}

void StartupDialog::slotOnMinimizeButtonClicked() { showMinimized(); }

void StartupDialog::slotOnCloseButtonClicked() {
  // Works on a fresh model rather than the login form's: false is written to this role in every
  // row, and the result is saved before the window closes.
  auto* history = new HistoricalAccountsModel(m_signedInUid, this);
  for (int row = 0; row < history->rowCount(); ++row)
    history->setData(history->index(row, 0), false, HistoricalAccountsModel::MaskAutoLoginRole);
  history->save();
  history->deleteLater();
  close();
}

void StartupDialog::slotOnLoginSuccess() {
  hide();
  emit signalLoginSuccess();
  // Listeners have run by now, with the dialog hidden but still alive. A dialog created apart from
  // getInstance is not released here.
  if (this == Instance()) releaseAfterSignIn();
}

// Once signed in the client never shows the dialog again (another account
// means a restart), so its forms and pictures go.  The portraits stay: they
// follow the signed-in user's profile and avatar for the next start.
void StartupDialog::releaseAfterSignIn() {
  // Cleared first, so that a getInstance call from here on builds a new dialog instead of
  // returning one that is about to be deleted.
  Instance() = nullptr;
  if (LoginPortraitModel* portraits = static_cast<LoginWidget*>(m_modules[LoginModule])->portraits()) {
    // Without a parent the model is not destroyed along with the dialog's children;
    // g_keptPortraits owns it from here.
    portraits->setParent(nullptr);
    delete g_keptPortraits;  // an earlier dialog's, superseded
    g_keptPortraits = portraits;
  }
  // Qt keeps every picture loaded from a file in its pixmap cache and lets
  // go of them only now and then: the dialog's background alone is 0.8 MB.
  // Pictures still shown stay with their widgets.
  QPixmapCache::clear();
  // Deferred because this runs inside a signal of the login widget, a child that an immediate
  // delete would destroy while it is still emitting.
  deleteLater();
}
