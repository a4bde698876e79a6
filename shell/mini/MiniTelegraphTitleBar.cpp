/*
 * Builds the mini window's title bar and turns what the user does on it into signals, dialogs and
 * an information panel. Button clicks leave through the one signal ToolButtonClicked, so the bar
 * itself neither closes, minimises nor pins a window. The portrait is fed from the user centre at
 * construction and from avatar messages later, both through ShowPortrait. Hovering over it, seen
 * by the event filter, brings up a panel that is made once, reused, and whose signals lead to the
 * account dialogs. The free function at the end changes a window's stay-on-top flag without losing
 * its place.
 */
#include "mini/MiniTelegraphTitleBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Dispatcher.h"
#include "frame/AccountDialogs.h"
#include "messages/UserMessages.h"
#include "qtservices/ImageUtils.h"
#include "account/InformationPanel.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/ImageView.h"
#include "widgets/framework/ResizableFramelessWidget.h"
#include "widgets/personal/CPersonalCenter.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

const char kTitlePictures[] = ":/telegraph/Resources/telegraph/";

// The folder constant already ends in a slash, so the name is the bare file name of a picture in
// the Qt resources.
QString TitlePicture(const char* name) { return QString::fromLatin1(kTitlePictures) + QString::fromLatin1(name); }

}  // namespace

MiniTelegraphTitleBar::MiniTelegraphTitleBar(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  // Also for queued connections and spies of the signal.
  qRegisterMetaType<MiniTelegraphTitleBar::UI>("MiniTelegraphTitleBar::UI");
  InitializeUI();
  LoadStyle();
  // Registered only after InitializeUI, since the handler draws into m_portrait. The second
  // argument is the key the destructor unregisters with.
  base::DispatcherInstance().Register<UserAvatarDownloadedMsg>(
      [this](UserAvatarDownloadedMsg* message) { OnUserAvatarDownloaded(message); }, this);
}

MiniTelegraphTitleBar::~MiniTelegraphTitleBar() {
  // The registered callback holds a bare this, so it is withdrawn before anything it uses is torn
  // down.
  base::DispatcherInstance().Unregister(UserAvatarDownloadedMsg::kType, this);
  accountui::RejectOpenDialogs();
  // The panel is a window of its own; it must not outlive its portrait.
  delete m_panel;
}

void MiniTelegraphTitleBar::InitializeUI() {
  QHBoxLayout* outer = new QHBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);

  QWidget* background = new QWidget(this);
  background->setObjectName("MiniTelegraphTitleBar_Bk");
  ResizableFramelessWidget::SetEventFilterToTopParent(background);
  QHBoxLayout* row = new QHBoxLayout(background);
  row->setSpacing(0);
  row->setContentsMargins(9, 11, 15, 10);

  m_portrait = new QLabel(background);
  m_portrait->setObjectName("MiniTelegraphTitleBar_UserHeadPortrait");
  m_portrait->setStyleSheet(
      "QLabel#MiniTelegraphTitleBar_UserHeadPortrait{background:transparent;border:0 solid transparent;}");
  m_portrait->setFixedSize(32, 32);
  // ShowPortrait reads the label's size, so the fixed 32 by 32 must be set before this. Without a
  // user centre the label stays empty until an avatar message for this user arrives.
  if (IUserCenter* users = m_services.users()) ShowPortrait(QString::fromStdWString(users->GetUserDetail().avatarPath));
  m_portrait->installEventFilter(this);
  row->addWidget(m_portrait);
  row->addSpacing(8);

  QVBoxLayout* logoColumn = new QVBoxLayout;
  logoColumn->setSpacing(0);
  logoColumn->setContentsMargins(0, 0, 0, 0);
  logoColumn->addSpacing(2);
  QLabel* logo = new QLabel(background);
  const QPixmap logoPicture(TitlePicture("logo.png"));
  logo->setPixmap(logoPicture);
  logo->setFixedSize(logoPicture.size());
  logoColumn->addWidget(logo);
  row->addLayout(logoColumn);

  QPushButton* mainButton = new QPushButton(this);
  mainButton->setObjectName("MiniTelegraphTitleBar_ShowMainWinBtn");
  mainButton->setToolTip(QString::fromUtf8("切换主窗口"));
  SetButtonStyle(mainButton, TitlePicture("show_main_window.png"), TitlePicture("show_main_window_hover.png"),
                 TitlePicture("show_main_window_clicked.png"), true);
  m_pinButton = new QPushButton(this);
  m_pinButton->setObjectName("MiniTelegraphTitleBar_TopshowBtn");
  m_pinButton->setToolTip(QString::fromUtf8("锁屏"));
  SetButtonStyle(m_pinButton, TitlePicture("unlock.png"), TitlePicture("unlock_hover.png"), TitlePicture("unlock_clicked.png"), true);
  QPushButton* minButton = new QPushButton(this);
  minButton->setObjectName("MiniTelegraphTitleBar_MinBtn");
  minButton->setToolTip(QString::fromUtf8("最小化"));
  SetButtonStyle(minButton, TitlePicture("minimum.png"), TitlePicture("minimize_hover.png"), TitlePicture("minimize_clicked.png"),
                 true);
  QPushButton* closeButton = new QPushButton(this);
  closeButton->setObjectName("MiniTelegraphTitleBar_CloseBtn");
  closeButton->setToolTip(QString::fromUtf8("关闭"));
  SetButtonStyle(closeButton, TitlePicture("close.png"), TitlePicture("close_hover.png"), TitlePicture("close_clicked.png"), true);
  connect(mainButton, &QPushButton::clicked, this, &MiniTelegraphTitleBar::OnButtonShowMainWindowClicked);
  connect(m_pinButton, &QPushButton::clicked, this, &MiniTelegraphTitleBar::OnButtonTopShowClicked);
  connect(minButton, &QPushButton::clicked, this, &MiniTelegraphTitleBar::OnButtonMinimizeClicked);
  connect(closeButton, &QPushButton::clicked, this, &MiniTelegraphTitleBar::OnButtonCloseClicked);

  QHBoxLayout* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  buttons->setContentsMargins(0, 0, 0, 0);
  // The alignment keeps the buttons together at the upper right of the room the row gives them,
  // instead of spreading them over it.
  buttons->setAlignment(Qt::AlignRight | Qt::AlignTop);
  buttons->addSpacing(15);
  buttons->addWidget(mainButton);
  buttons->addSpacing(15);
  buttons->addWidget(m_pinButton);
  buttons->addSpacing(14);
  buttons->addWidget(minButton);
  buttons->addSpacing(14);
  buttons->addWidget(closeButton);
  // Adding the layout to the background's row also makes the buttons children of the background,
  // although they were created with the bar as parent.
  row->addLayout(buttons);
  outer->addWidget(background);

  QWidget* spacing = new QWidget(this);
  spacing->setObjectName("MiniTelegraphDialog_SpacingWidget");
  ResizableFramelessWidget::SetEventFilterToTopParent(spacing);
  spacing->setFixedWidth(2);
  outer->addWidget(spacing);
}

void MiniTelegraphTitleBar::LoadStyle() {
  setStyleSheet("QWidget#MiniTelegraphTitleBar_Bk, QWidget#MiniTelegraphDialog_SpacingWidget{background-color:#08090a}");
}

void MiniTelegraphTitleBar::SetButtonStyle(QPushButton* button, QString normal, QString hover, QString pressed,
                                           bool fitToPicture) {
  // The rules select by object name, so the name must be set before this call. An empty hover or
  // pressed path adds no rule, and the normal picture then stays for that state. The pressed rule
  // comes after the hover one because a button under the mouse matches both, and the later of two
  // equal rules wins.
  const QString name = button->objectName();
  QString style = QString("QPushButton#%1{border-image:url(%2);}").arg(name, normal);
  if (!hover.isEmpty()) style += QString("QPushButton#%1:hover{border-image:url(%2);}").arg(name, hover);
  if (!pressed.isEmpty()) style += QString("QPushButton#%1:pressed{border-image:url(%2);}").arg(name, pressed);
  button->setStyleSheet(style);
  // A border image is stretched to the widget, so taking the picture's own size shows it unscaled.
  // A picture that cannot be loaded has size 0 by 0, which would leave the button with no area.
  if (fitToPicture) button->setFixedSize(QImage(normal).size());
}

void MiniTelegraphTitleBar::OnButtonCloseClicked() { emit ToolButtonClicked(Close); }

void MiniTelegraphTitleBar::OnButtonShowMainWindowClicked() { emit ToolButtonClicked(ShowMainWindow); }

void MiniTelegraphTitleBar::OnButtonMinimizeClicked() { emit ToolButtonClicked(Minimize); }

// The picture shows the present state while the tooltip names what the next click does. The signal
// carries only TopShow, not the new state, so a receiver has to keep or work out the state itself.
void MiniTelegraphTitleBar::OnButtonTopShowClicked() {
  if (m_pinned) {
    ImageView::SetWidgitBackgroundImage(m_pinButton, TitlePicture("unlock.png"), TitlePicture("unlock_hover.png"),
                                        TitlePicture("unlock_clicked.png"), true);
    m_pinButton->setToolTip(QString::fromUtf8("锁屏"));
  } else {
    ImageView::SetWidgitBackgroundImage(m_pinButton, TitlePicture("lock.png"), TitlePicture("lock_hover.png"),
                                        TitlePicture("lock_clicked.png"), true);
    m_pinButton->setToolTip(QString::fromUtf8("解锁"));
  }
  m_pinned = !m_pinned;
  emit ToolButtonClicked(TopShow);
}

void MiniTelegraphTitleBar::EditUserInformationSlot() { accountui::OpenProfileEditor(accountui::ServicesOf(m_services)); }

void MiniTelegraphTitleBar::EditUserAuthenticationInfoSlot() { accountui::OpenCertificationForm(accountui::ServicesOf(m_services)); }

void MiniTelegraphTitleBar::QuorvaAuthenticationSlot() { accountui::OpenCertificationIntro(accountui::ServicesOf(m_services)); }

bool MiniTelegraphTitleBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_portrait) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // Hidden outright, unlike on Leave, so that the panel does not stay up beside the personal
      // centre.
      if (m_panel) m_panel->hide();
      CPersonalCenter::CreatPersonalCenter(m_services, this, m_services.uid());
      // Consumes the press, so neither the label nor the widgets behind it see it; Enter and Leave
      // are passed on.
      return true;
    case QEvent::Enter:
      PortraitEntered();
      return false;
    case QEvent::Leave:
      // The panel stays while the pointer has moved onto it.
      if (m_panel) m_panel->SetPanelVisible(false);
      return false;
    default:
      return false;
  }
}

void MiniTelegraphTitleBar::PortraitEntered() {
  if (m_panel) {
    m_panel->SetPanelVisible(true);
  } else {
    m_panel = new CAbstractInformationPanel(accountui::ServicesOf(m_services), nullptr);
    connect(m_panel, &CAbstractInformationPanel::EditData, this, &MiniTelegraphTitleBar::EditUserInformationSlot);
    connect(m_panel, &CAbstractInformationPanel::CertificatStart, this, &MiniTelegraphTitleBar::QuorvaAuthenticationSlot);
    connect(m_panel, &CAbstractInformationPanel::CertificatProgress, this,
            &MiniTelegraphTitleBar::EditUserAuthenticationInfoSlot);
    // Set before show(), because changing the flags of a visible window hides it.
    m_panel->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    m_panel->show();
  }
  // Placed anew on each entry, as the window may have moved since. With the parent's corner at
  // (100, 200) on the screen, the panel is put at (132, 230) before the screen check.
  const QWidget* anchor = parentWidget() ? parentWidget() : this;
  m_panel->move(anchor->mapToGlobal(QPoint(32, 30)));
  FennimorUtil::KeepWidgetOnScreen(m_panel);
}

void MiniTelegraphTitleBar::OnUserAvatarDownloaded(UserAvatarDownloadedMsg* message) {
  if (!message || message->GetType() != UserAvatarDownloadedMsg::kType) return;
  // Avatars of other users may be announced too; only the signed-in user's belongs in this bar.
  if (message->GetUserId() != m_services.uid()) return;
  ShowPortrait(QString::fromWCharArray(message->GetPath()));
}

void MiniTelegraphTitleBar::ShowPortrait(const QString& path) {
  m_portraitPath = path;
  // The picture comes through a callback, which may run after a newer path was asked for. If A is
  // requested, then B, a late result for A finds m_portraitPath at B and is dropped, so the older
  // portrait cannot replace the newer.
  ImageUtils::ToRoundPixmap(path, m_portrait->size(), this, [this, path](const QPixmap& portrait) {
    if (path == m_portraitPath) m_portrait->setPixmap(portrait);
  });
}

namespace mini {

void SetWindowPinned(QWidget* window, bool pinned) {
  // A window already in the wanted state is left alone, which spares it the hide and show below.
  if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == pinned) return;
  const QRect geometry = window->geometry();
  // Both values are read before the flag changes, since Qt hides a window whose flags are set and
  // may recreate it elsewhere. A window that was hidden gets the flag but is not shown.
  const bool visible = window->isVisible();
  window->setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
  if (!visible) return;
  window->setGeometry(geometry);
  window->show();
}

}  // namespace mini
