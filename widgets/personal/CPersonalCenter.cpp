/*
 * Shows a user's home page window: avatar, name and details above tabs for collections and
 * comments, with a web panel that opens beside them. CreatPersonalCenter is the way in: it gets
 * the window for a user id from the product registry, fills it, places it and brings it to the
 * front. User details come straight from the user centre for the signed-in user and by request for
 * others, and their arrival also starts loading the comments page. Pictures are prepared as images
 * and become pixmaps on the GUI thread. Registry membership governs lifetime, so removal from the
 * registry and deletion go together, while two static counters shared by the windows steer their
 * cascade.
 */
#include "widgets/personal/CPersonalCenter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "../framework/Products.h"
#include "../framework/ShadowRings.h"
#include "../web/WebUrl.h"
#include "widgets/framework/Compositor.h"
#include "widgets/framework/FennimorUtil.h"
#include "CPersonalScrollarea.h"
#include "CPersonalTabButton.h"
#include "base/Dispatcher.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "common/TimeUtils.h"
#include "messages/UserMessages.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/SendPromptMessage.h"
#include "widgets/web/CWebLocalView.h"

// Cascade step of the last placed window: each step shifts a window 10 px right and 30 px down
// from the centre. It goes up for a new window, down when one is removed, and back to 0 on a
// screen change or when the cascade runs off the screen.
int CPersonalCenter::nPersonalCenterNums = 0;
// Screen number used by the last opening, -1 when there was no parent widget. A different number
// restarts the cascade.
int CPersonalCenter::nPersonalLastFlag = 0;

namespace {

const wchar_t kProductName[] = L"CPersonalCenter";
constexpr int kPanelWidth = 360;
constexpr int kWebWidth = 440;
// The limit is checked after creation, so a 21st window is made and then removed again, while one
// of the 20 already open can still be brought back.
constexpr int kMaxWindows = 20;

// The selectors match object names set in InitializeUI, so renaming an object there silently drops
// its style.
const char kCenterStyle[] =
    "QWidget#WidgetPersonal{background-color:#23272d;}QLabel#LabelPanel{background-color:#141617;}QWidget#"
    "WidgetSplitline{background-color:#141617;}QLabel#LabelNickname{color:#ffffff;font-weight:bold;text-align:left;"
    "font-size:18px;}QLabel#LabelIdentity,QLabel#LabelGoodField,QLabel#LabelLocation{color:#ffffff;font-weight:bold;"
    "text-align:left;font-size:12px;}QPushButton#ButtonAuthentication{background-color:transparent;border:0 "
    "0px;padding:0 0px;margin:0 0px;}QPushButton#ButtonClose{border-image:url(:/PersonalCenter/Resources/"
    "PersonalCenter/Close.png);}QPushButton#ButtonClose:hover{border-image:url(:/PersonalCenter/Resources/"
    "PersonalCenter/Close_Hover.png);}QPushButton#ButtonClose:pressed{border-image:url(:/PersonalCenter/Resources/"
    "PersonalCenter/Close_Click.png);}";

common::TProductLazyFactorys* Registry() {
  return pattern::CSingleton<common::CSingletonMgr>::GetInstance()->GetProductLazyFactorys();
}

// The screen's number, -1 standing for the default screen.
QRect ScreenGeometry(int number) {
  // A number past the end of the list, for instance after a monitor was unplugged, also falls back
  // to the primary screen. Without any screen, a 1024x768 rectangle keeps the placement arithmetic
  // working.
  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* screen = number >= 0 && number < screens.size() ? screens[number] : QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Goes by the widget's centre, so a window straddling two monitors counts for the one holding its
// middle. If the centre lies on no screen, the primary screen's index is returned.
int ScreenNumberOf(QWidget* widget) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  int number = screens.indexOf(QGuiApplication::primaryScreen());
  if (QScreen* screen = QGuiApplication::screenAt(widget->mapToGlobal(widget->rect().center()))) {
    const int found = screens.indexOf(screen);
    if (found != -1) number = found;
  }
  return number;
}

}  // namespace

CPersonalCenter::CPersonalCenter(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  m_resize.setWidgetResizable(true);
  m_resize.activateOn(this);
  setObjectName("CPersonalCenter");
  setWindowFlags(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  // Must be settled before InitializeUI, which builds the layout margin and the fixed width from
  // it.
  m_shadowWidth = static_cast<unsigned short>(fennimor::ShadowMargin(m_shadowWidth));
  // Closing the last of these windows must not end the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowIcon(QIcon(":/telegraph/Resources/telegraph/mini_tlg.ico"));
  setStyleSheet(kCenterStyle);
  InitializeUI();
  // The dispatcher hands over avatar messages for any user, so the handler keeps only those for
  // this window's id. It captures the window, which is why the destructor has to unregister it.
  base::DispatcherInstance().Register<UserAvatarDownloadedMsg>(
      boost::function<void(UserAvatarDownloadedMsg*)>([this](UserAvatarDownloadedMsg* m) {
        if (m->GetType() == UserAvatarDownloadedMsg::kType && m->GetUserId() == m_userId) {
          HeadPicProcessing(QString::fromWCharArray(m->GetPath()));
        }
      }),
      this);
}

CPersonalCenter::~CPersonalCenter() {
  base::DispatcherInstance().Unregister(UserAvatarDownloadedMsg::kType, this);
}

void CPersonalCenter::InitializeUI() {
  auto* root = new QHBoxLayout(this);
  root->setSpacing(0);
  root->setMargin(m_shadowWidth);
  // The width is fixed at the panel plus a shadow margin on both sides. Whoever shows or hides the
  // web panel must set it again, as ClickedItemSlots and HideWebWidget do.
  setFixedWidth(2 * m_shadowWidth + kPanelWidth);

  auto* personal = new QWidget;
  personal->setObjectName("WidgetPersonal");
  personal->setAttribute(Qt::WA_StyledBackground);
  personal->setFixedWidth(kPanelWidth);
  root->addWidget(personal);
  // Created embedded (frameless false), so its close button emits hideWidget instead of hiding a
  // window; HideWebWidget then narrows this one.
  m_web = new CWebLocalView(m_services, false, nullptr);
  m_web->setFixedWidth(kWebWidth);
  m_web->hide();
  root->addWidget(m_web);

  auto* column = new QVBoxLayout(personal);
  column->setMargin(0);
  column->setSpacing(0);

  LabelPanel = new QLabel;
  LabelPanel->setObjectName("LabelPanel");
  // The fixed height holds the rows below: 10 + 18 for the close button, 25 of margin and 88 of
  // avatar make 141 of the 158 px. The same 360x158 size is used for the blurred background in
  // HeadPicProcessing.
  LabelPanel->setFixedHeight(158);
  auto* panel = new QVBoxLayout(LabelPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(0);
  auto* closeRow = new QHBoxLayout;
  closeRow->setContentsMargins(0, 10, 10, 0);
  closeRow->setSpacing(0);
  closeRow->addStretch(1);
  auto* close = new QPushButton;
  close->setObjectName("ButtonClose");
  close->setFixedSize(18, 18);
  closeRow->addWidget(close);
  panel->addLayout(closeRow);

  auto* info = new QHBoxLayout;
  info->setContentsMargins(34, 25, 0, 0);
  info->setSpacing(16);
  auto* avatar = new QVBoxLayout;
  avatar->setMargin(0);
  avatar->setSpacing(0);
  HeadPicture = new QLabel;
  HeadPicture->setObjectName("HeadPicture");
  HeadPicture->setFixedSize(88, 88);
  avatar->addWidget(HeadPicture);
  avatar->addStretch(1);
  info->addLayout(avatar);

  auto* text = new QVBoxLayout;
  text->setContentsMargins(0, 12, 0, 0);
  text->setSpacing(0);
  auto* nameRow = new QHBoxLayout;
  nameRow->setMargin(0);
  nameRow->setSpacing(0);
  nameRow->setAlignment(Qt::AlignLeft);
  LabelNickname = new QLabel;
  LabelNickname->setObjectName("LabelNickname");
  ButtonAuthentication = new QPushButton;
  ButtonAuthentication->setObjectName("ButtonAuthentication");
  ButtonAuthentication->setFixedSize(19, 19);
  ButtonAuthentication->setIcon(QIcon(":/PersonalCenter/Resources/PersonalCenter/LogV.png"));
  ButtonAuthentication->setIconSize(QSize(19, 19));
  ButtonAuthentication->hide();
  nameRow->addWidget(LabelNickname);
  nameRow->addWidget(ButtonAuthentication);
  nameRow->addStretch(1);
  text->addLayout(nameRow);
  text->addSpacing(4);
  auto* identityRow = new QHBoxLayout;
  identityRow->setMargin(0);
  identityRow->setSpacing(6);
  identityRow->setAlignment(Qt::AlignLeft);
  LabelIdentity = new QLabel;
  LabelIdentity->setObjectName("LabelIdentity");
  LabelGoodField = new QLabel;
  LabelGoodField->setObjectName("LabelGoodField");
  identityRow->addWidget(LabelIdentity);
  identityRow->addWidget(LabelGoodField);
  identityRow->addStretch(1);
  text->addLayout(identityRow);
  text->addSpacing(15);
  auto* locationRow = new QHBoxLayout;
  locationRow->setMargin(0);
  locationRow->setSpacing(6);
  locationRow->setAlignment(Qt::AlignLeft);
  auto* pin = new QLabel;
  pin->setObjectName("LabelShowLocation");
  pin->setFixedSize(9, 11);
  pin->setPixmap(QPixmap(":/PersonalCenter/Resources/PersonalCenter/Location.png"));
  LabelLocation = new QLabel;
  LabelLocation->setObjectName("LabelLocation");
  locationRow->addWidget(pin);
  locationRow->addWidget(LabelLocation);
  locationRow->addStretch(1);
  text->addLayout(locationRow);
  text->addStretch(1);
  info->addLayout(text);
  info->addStretch(1);
  panel->addLayout(info);
  column->addWidget(LabelPanel);

  auto* tabs = new QHBoxLayout;
  tabs->setSpacing(0);
  tabs->setContentsMargins(0, 6, 0, 3);
  TabButtonCollection = new CPersonalTabButton;
  TabButtonCollection->setFixedSize(144, 38);
  TabButtonCollection->SetText(QStringLiteral("我的收藏"));
  TabButtonComment = new CPersonalTabButton;
  TabButtonComment->setFixedSize(144, 38);
  TabButtonComment->SetText(QStringLiteral("我的评论"));
  auto* split = new QVBoxLayout;
  split->setMargin(0);
  split->setSpacing(0);
  auto* line = new QWidget;
  line->setObjectName("WidgetSplitline");
  // Lets a plain QWidget paint the background its style sheet gives it.
  line->setAttribute(Qt::WA_StyledBackground);
  line->setFixedSize(1, 18);
  split->addWidget(line);
  // The four equal stretches share what the buttons and the line leave: 360 - 2 * 144 - 1 = 71 px,
  // about 18 px each.
  tabs->addStretch(1);
  tabs->addWidget(TabButtonCollection);
  tabs->addStretch(1);
  tabs->addLayout(split);
  tabs->addStretch(1);
  tabs->addWidget(TabButtonComment);
  tabs->addStretch(1);
  column->addLayout(tabs);

  m_pages = new QStackedWidget;
  m_pages->setContentsMargins(0, 0, 0, 0);
  // The pages' order in the stack is what ShowPage and the tab handlers rely on: 0 is collections,
  // 1 is comments.
  m_collections = new CPersonalScrollarea(m_services, 0, nullptr);
  m_comments = new CPersonalScrollarea(m_services, 1, nullptr);
  m_pages->addWidget(m_collections);
  m_pages->addWidget(m_comments);
  column->addWidget(m_pages);
  TabButtonCollection->SetSelected(true);
  TabButtonComment->SetSelected(false);

  connect(close, &QPushButton::clicked, this, &CPersonalCenter::CloseSlots);
  connect(m_web, &CWebLocalView::hideWidget, this, &CPersonalCenter::HideWebWidget);
  connect(m_collections, &CPersonalScrollarea::ClickedItem, this, &CPersonalCenter::ClickedItemSlots);
  connect(m_comments, &CPersonalScrollarea::ClickedItem, this, &CPersonalCenter::ClickedItemSlots);
  connect(TabButtonCollection, &CPersonalTabButton::Click, this, [this] {
    if (m_pages->currentIndex() != 0) ShowPage(0);
  });
  connect(TabButtonComment, &CPersonalTabButton::Click, this, [this] {
    if (m_pages->currentIndex() != 1) ShowPage(1);
  });
}

// Keeps the visible page and both tab highlights in step; switching the stack directly would leave
// the wrong tab lit.
void CPersonalCenter::ShowPage(int index) {
  m_pages->setCurrentIndex(index);
  TabButtonComment->SetSelected(index == 1);
  TabButtonCollection->SetSelected(index == 0);
}

void CPersonalCenter::CreatPersonalCenter(const shell::Services& services, QWidget* parent, unsigned long userId) {
  common::TProductLazyFactorys* registry = Registry();
  // Comparing the registry count before and after ProductOf tells a newly created window from one
  // that was already open.
  const int before = registry->GetProductCount(kProductName);
  const std::wstring key = QString::number(userId).toStdWString();
  auto* window = dynamic_cast<CPersonalCenter*>(
      fennimor::ProductOf(kProductName, key, [&services] { return new CPersonalCenter(services); }));
  if (!window) return;
  const int screen = parent ? ScreenNumberOf(parent) : -1;
  const int after = registry->GetProductCount(kProductName);
  if (after > kMaxWindows) {
    // After this the window is no longer ours to touch, so the function shows the prompt and
    // returns without using the pointer again.
    registry->RemoveProduct(kProductName, key);
    auto* prompt = new SendPromptMessage(SendFailedType, nullptr);
    prompt->SetContext(QStringLiteral("页面打开过多眼睛会累的。"));
    prompt->SetCenterPosition(ScreenGeometry(screen).center());
    prompt->show();
    return;
  }
  window->InitializePersonalCenterData(userId);
  // A reused window may still have its web panel open; folding it first means the centring below
  // works with the narrow width.
  window->SetWidgetSize();

  bool place = false;
  // A window is placed when the screen changed, even if it was already open, or when it is new.
  // Otherwise it stays where the user left it. On an unchanged screen, the first new window gets
  // step 1, an offset of (10, 30), and the second (20, 60).
  if (nPersonalLastFlag != screen) {
    nPersonalLastFlag = screen;
    nPersonalCenterNums = 0;
    place = true;
  } else if (after != before) {
    ++nPersonalCenterNums;
    place = true;
  }
  if (place) {
    window->setAttribute(Qt::WA_Moved, false);
    const QRect geometry = ScreenGeometry(screen);
    const QPoint origin = geometry.center() - window->rect().center();
    QPoint position = origin + QPoint(10 * nPersonalCenterNums, 30 * nPersonalCenterNums);
    // The height goes back to 550 only when the window is placed.
    window->resize(2 * window->m_shadowWidth + kPanelWidth, 550);
    // The point 250 px below the window's top left corner must still be on the screen, otherwise
    // the cascade restarts at the centre. With the origin at y 265 on a screen 1080 px high, step
    // 18 reaches 1055 and fits, while step 19 reaches 1085 and wraps.
    if (!geometry.contains(QPoint(position.x(), position.y() + 250))) {
      nPersonalCenterNums = 0;
      position = origin;
    }
    window->move(position);
  }
  // Raising and activating alone would leave a minimized window in the taskbar.
  if (window->isMinimized()) window->showNormal();
  common::SetWindowTop(window);
  window->show();
  window->activateWindow();
}

void CPersonalCenter::InitializePersonalCenterData(unsigned long userId) {
  // Set first, because the avatar handler and UpdateUserDetail both work from it.
  m_userId = userId;
  IUserCenter* users = m_services.users();
  if (userId != m_services.uid()) {
    // The reply goes through OnGui, as UpdateUserDetail touches widgets. A reply with a non-zero
    // error code is dropped: the labels stay as they were and the comments page is not loaded.
    auto update = lumisk::OnGui(this, [this](UserDetail detail) { UpdateUserDetail(detail); });
    if (users) users->RequestUserDetail(static_cast<uint32_t>(userId), [update](AccessError error, UserDetail detail) {
      if (error.code == 0) update(detail);
    });
    TabButtonCollection->SetText(QStringLiteral("TA的收藏"));
    TabButtonComment->SetText(QStringLiteral("TA的评论"));
  } else if (users) {
    UpdateUserDetail(users->GetUserDetail());
  }
  // Collections need only the id and load at once; comments wait for the details and start from
  // UpdateUserDetail.
  m_collections->InitializeCollectionData(userId);
  ShowPage(0);
}

void CPersonalCenter::UpdateUserDetail(UserDetail detail) {
  QFont font(QStringLiteral("微软雅黑"));
  font.setPixelSize(18);
  const QFontMetrics metrics(font);
  const QString name = QString::fromStdWString(detail.uname);
  // Names of 145 px or more are cut with an ellipsis, measured at the label's 18 px size. The
  // window title uses the shortened name too, while the tooltip keeps the whole one.
  const QString shown = metrics.horizontalAdvance(name) >= 145 ? metrics.elidedText(name, Qt::ElideRight, 145) : name;
  FennimorUtil::SetPlainText(LabelNickname, shown);
  LabelNickname->setToolTip(FennimorUtil::PlainToolTip(name));
  setWindowTitle(shown + QStringLiteral("的个人主页"));
  FennimorUtil::SetPlainText(LabelLocation,
                             detail.city.empty() ? QStringLiteral("暂无") : QString::fromStdWString(detail.city));
  ButtonAuthentication->setVisible(detail.authorization == 1 || detail.authorization == 3);
  // An empty path leaves the current picture alone; a later UserAvatarDownloadedMsg can still
  // bring one.
  if (!detail.avatarPath.empty()) HeadPicProcessing(QString::fromStdWString(detail.avatarPath));
  FennimorUtil::SetPlainText(LabelGoodField, QString::fromStdWString(detail.expertise));
  FennimorUtil::SetPlainText(LabelIdentity, QString::fromStdWString(detail.identity));
  m_comments->InitializeCommentData(m_userId, detail);
}

void CPersonalCenter::HeadPicProcessing(const QString& path) {
  // Both pictures made from the one decoded avatar, handed over together so that the head and its
  // background change at the same time.
  struct Made {
    QImage head;
    QImage background;
  };
  const QSize size(88, 88);
  // One decode, no larger than the background it is blurred into; images
  // here, the GUI thread makes the pixmaps.
  ImageUtils::ReadPictureLater<Made>(
      path, QSize(kPanelWidth, 158), this,
      [this](const Made& made) {
        UpdateHeadPicture(QPixmap::fromImage(made.head), QPixmap::fromImage(made.background));
      },
      ImageUtils::PictureFrom::kKeptFile, [size](const QImage& picture) {
        Made made;
        // Returns two null images before the scaling and painting below.
        if (picture.isNull()) return made;
        made.head = ImageUtils::RingRoundImage(picture, size, 15, 110);
        made.background = ImageUtils::GaussFilter(
            picture.scaled(kPanelWidth, 158, Qt::IgnoreAspectRatio, Qt::FastTransformation), 50);
        // Shaded: the white name and counts on it stay readable on a light picture.
        made.background = made.background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter shade(&made.background);
        // Black at alpha 120 of 255 keeps about 53% of each channel, so a white pixel drops from
        // 255 to 135.
        shade.fillRect(made.background.rect(), QColor(0, 0, 0, 120));
        return made;
      });
}

void CPersonalCenter::UpdateHeadPicture(QPixmap head, QPixmap background) {
  HeadPicture->setPixmap(head);
  LabelPanel->setPixmap(background);
}

// Folds the window back to the panel alone, for a window that is opened again.
void CPersonalCenter::SetWidgetSize() {
  m_web->hide();
  setFixedWidth(2 * m_shadowWidth + kPanelWidth);
}

void CPersonalCenter::ClickedItemSlots(const QString& address) {
  const QString url = web::ServicePageUrl(address);
  // An address the view would not show opens no panel: an outside page
  // goes to the desktop's browser.
  if (web::LoadableUrl(url).isEmpty()) {
    FennimorUtil::OpenWebLink(url, m_services.openUrl, L"CPersonalCenter::ClickedItemSlots");
    return;
  }
  m_web->show();
  // Widens by the web panel: 360 + 440 = 800 px plus both shadow margins. The left edge stays put,
  // so the window grows to the right.
  setFixedWidth(2 * m_shadowWidth + kPanelWidth + kWebWidth);
  m_web->LoadURL(url);
}

void CPersonalCenter::HideWebWidget() {
  m_web->hide();
  setFixedWidth(2 * m_shadowWidth + kPanelWidth);
}

void CPersonalCenter::RemoveFromRegistry() {
  // Never deleted from inside its own handlers: out of the registry now,
  // deleted once the event loop is back.
  hide();
  // The entry is found by object, not by user id. Only a window still listed is released and
  // scheduled for deletion, so a second call before the deletion does neither again. The loop must
  // stop after erase, which invalidates the iterator.
  common::TProductLazyFactorys::List& list = Registry()->Products()[kProductName];
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->product != static_cast<IProduct*>(this)) continue;
    list.erase(it);
    OnRelease();
    deleteLater();
    break;
  }
  // Gives one cascade step back: with three windows at step 3, removing one leaves 2 and the next
  // new window takes step 3 again.
  if (nPersonalCenterNums > 0) --nPersonalCenterNums;
}

void CPersonalCenter::CloseSlots(bool) {
  // The signed-in user's own window is only hidden and stays registered, so the next opening finds
  // it again. Windows of other users are removed and deleted.
  if (m_userId == m_services.uid()) {
    hide();
    m_web->hide();
    return;
  }
  RemoveFromRegistry();
}

// A close request from the window system removes the window whoever it belongs to, unlike the
// close button, which keeps the signed-in user's own.
void CPersonalCenter::closeEvent(QCloseEvent* event) {
  event->accept();
  RemoveFromRegistry();
}

// Fills the margin that the layout leaves around the panel; the translucent background lets the
// desktop show through the shadow.
void CPersonalCenter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  fennimor::PaintShadow(painter, rect(), m_shadowWidth);
}
