/*
 * Runs the application's entry in the notification area: icon, tool tip, balloons, context menu
 * and the blinking that announces messages. CSystemTrayIcon drives a CTrayBackend and turns its
 * activations, the menu entries and pointer hovering into signals for the rest of the program. Qt
 * gives no hover event for the icon, so CSystemTrayPos polls the cursor against the icon's
 * rectangle. SetWaverable switches blinking and polling together, and hovering reaches its
 * handlers only after Show has set them.
 */
#include "widgets/framework/SystemTrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimerEvent>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "base/Version.h"
#include "platform/Registry.h"
#include "widgets/controls/CActionItem.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

// Longer texts are cut before they reach the backend: a tip of 200 characters arrives as its first
// 127.
constexpr int kToolTipChars = 127;
constexpr int kBalloonChars = 255;
constexpr int kBalloonTitleChars = 63;
// Both intervals pass through base::ScaledMs before a timer gets them.
constexpr int kBlinkMs = 400;
constexpr int kHoverPollMs = 1000;

const wchar_t kExplorerAdvanced[] = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

QString VersionText() { return QStringLiteral("Quorvane") + QStringLiteral("V") + QStringLiteral(QUORVANE_VERSION_SHORT); }

// The backend over Qt's own tray icon. SetIcon and SetToolTip return whether the entry is visible,
// not whether the change took effect.
class QtTrayBackend : public CTrayBackend {
 public:
  QtTrayBackend() {
    connect(&m_tray, &QSystemTrayIcon::activated, this, &CTrayBackend::Activated);
    connect(&m_tray, &QSystemTrayIcon::messageClicked, this, &CTrayBackend::MessageClicked);
  }
  bool Add(const QIcon& icon, const QString& toolTip) override {
    if (!icon.isNull()) m_tray.setIcon(icon);
    m_tray.setToolTip(toolTip);
    m_tray.show();
    // Tells whether the system has a notification area at all, not whether this icon appeared in
    // it.
    return QSystemTrayIcon::isSystemTrayAvailable();
  }
  bool SetIcon(const QIcon& icon) override {
    if (icon.isNull()) {
      // A blank entry keeps its place in the notification area.
      QPixmap blank(16, 16);
      // A new pixmap starts with undefined content, so it must be filled to be blank.
      blank.fill(Qt::transparent);
      m_tray.setIcon(QIcon(blank));
    } else {
      m_tray.setIcon(icon);
    }
    return m_tray.isVisible();
  }
  bool SetToolTip(const QString& toolTip) override {
    m_tray.setToolTip(toolTip);
    return m_tray.isVisible();
  }
  bool ShowMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon icon,
                   int timeoutMs) override {
    if (!m_tray.isVisible() || !QSystemTrayIcon::supportsMessages()) return false;
    m_tray.showMessage(title, message, icon, timeoutMs);
    // True means the balloon was handed over, not that the user saw it.
    return true;
  }
  void Remove() override { m_tray.hide(); }
  QRect Geometry() const override { return m_tray.geometry(); }

 private:
  QSystemTrayIcon m_tray;
};

}  // namespace

CTrayBackend::CTrayBackend(QObject* parent) : QObject(parent) {}

CTrayBackend::~CTrayBackend() = default;

std::unique_ptr<CTrayBackend> CreateQtTrayBackend() { return std::make_unique<QtTrayBackend>(); }

CTrayMenu::CTrayMenu(QWidget* parent) : QMenu(parent) {}

bool CTrayMenu::event(QEvent* event) {
  // Sent before QMenu handles the event: popup has chosen its own position by now, and PlaceMenu
  // overrides it.
  if (event->type() == QEvent::Show) emit FixedPostion();
  return QMenu::event(event);
}

CSystemTrayPos::CSystemTrayPos(std::function<QRect()> iconRect) : m_iconRect(std::move(iconRect)) {
  m_timer.setInterval(static_cast<int>(base::ScaledMs(kHoverPollMs).count()));
  // The timer is a member, so this connection ends with the object the lambda points to.
  QObject::connect(&m_timer, &QTimer::timeout, [this] { Check(QCursor::pos()); });
  m_timer.start();
}

CSystemTrayPos::~CSystemTrayPos() { m_timer.stop(); }

// Reports changes only: three polls in a row on the icon call Hover once, and the first poll off
// it calls Leave once.
void CSystemTrayPos::Check(const QPoint& cursor) {
  const QRect rect = m_iconRect ? m_iconRect() : QRect();
  // Without the icon's rectangle there is nothing to rest on.
  const bool onIcon = rect.isValid() && rect.contains(cursor);
  if (onIcon) {
    m_lastPos = cursor;
    if (!m_hovering) {
      // Set before the call, so a check that runs inside Hover does not report the same hover
      // again.
      m_hovering = 1;
      Hover();
    }
  } else if (m_hovering) {
    m_hovering = 0;
    Leave();
  }
  // With polling off the timer still runs while the pointer rests on the icon, since otherwise
  // Leave would never be reported.
  if (!m_polling && !m_hovering) m_timer.stop();
}

void CSystemTrayPos::SetPolling(bool on) {
  m_polling = on;
  if (on && !m_timer.isActive()) m_timer.start();
  if (!on && !m_hovering) m_timer.stop();
}

CMsgTrayPos::CMsgTrayPos(std::function<QRect()> iconRect) : CSystemTrayPos(std::move(iconRect)) {}

CMsgTrayPos::~CMsgTrayPos() = default;

// Replaces both callbacks; an empty one is skipped when its turn comes.
void CMsgTrayPos::SetTarget(std::function<void()> hover, std::function<void()> leave) {
  m_hover = std::move(hover);
  m_leave = std::move(leave);
}

void CMsgTrayPos::Hover() {
  if (m_hover) m_hover();
}

void CMsgTrayPos::Leave() {
  if (m_leave) m_leave();
}

CSystemTrayIcon::CSystemTrayIcon(const QIcon& icon, QObject* parent)
    : CSystemTrayIcon(icon, parent, CreateQtTrayBackend()) {}

// Takes ownership of the backend, which must not be null: it is used unchecked from here on.
CSystemTrayIcon::CSystemTrayIcon(const QIcon& icon, QObject* parent, std::unique_ptr<CTrayBackend> backend)
    : QObject(parent), m_icon(icon), m_backend(std::move(backend)), m_trayPos([this] { return GetIconRect(); }) {
  CreateMenu();
  connect(m_backend.get(), &CTrayBackend::Activated, this, &CSystemTrayIcon::TrayActivateSlot);
  connect(m_backend.get(), &CTrayBackend::MessageClicked, this, &CSystemTrayIcon::MessageClickedSlot);
  // A hover pops up something only while the icon blinks; the rest of the
  // time the check would wake the GUI thread every second for nothing.
  m_trayPos.SetPolling(false);
}

CSystemTrayIcon::~CSystemTrayIcon() {
  WriteProgramLogNoMask(L"系统托盘移除");
  if (m_shown) m_backend->Remove();
  // The menu was created without a parent, so nothing else frees it.
  delete m_trayMenu;
}

void CSystemTrayIcon::CreateMenu() {
  m_trayMenu = new CTrayMenu();
  connect(m_trayMenu, &CTrayMenu::FixedPostion, this, &CSystemTrayIcon::PlaceMenu);
  m_trayMenu->setObjectName("TrayMenu");
  m_trayMenu->setStyleSheet(
      "QMenu#TrayMenu{margin: 0px;}QMenu#TrayMenu::separator{height: 1px;background: #000000;}"
      "QMenu#TrayMenu::item:selected{background-color:#112743;padding-left: 20px;color:#8fa2ad;margin:-2px;}"
      // The entries' tips are black text: on a light tip as the system's,
      // not on the skin's near-black one.
      "QToolTip{background-color:#ffffe1;border:1px solid #767676;}");

  // One menu entry: item is the member that receives the created action, and image is the stem of
  // its two pictures, so "quit" leads to quit_normal.png and quit_hover.png.
  struct Entry {
    CActionItem** item;
    const char* text;
    const char* tip;
    const char* image;
    std::function<void()> onTrigger;
  };
  const Entry entries[] = {
      {&m_feedback, "意见反馈", "点击书写反馈意见", "feedback", [this] { emit OpenFeedback(); }},
      {&m_openMain, "打开主界面", "点击显示主界面", "openMain", [this] { emit ShowMainWidget(); }},
      {&m_openMini, "打开mini界面", "点击显示mini界面", "openMini", [this] { emit ShowMiniWidget(); }},
      {&m_switchAccount, "切换账号", "点击切换账号", "switchAccount",
       [this] {
         // Hidden first, so that whatever handles the signal runs with the menu already gone.
         m_trayMenu->hide();
         emit SwitchAccount();
       }},
      {&m_quit, "退出", "点击退出Quorvane", "quit",
       [this] {
         m_trayMenu->hide();
         emit AppQuit();
       }},
  };
  const QString images = ":/trayIcon/Resources/trayIcon/";
  for (const Entry& entry : entries) {
    CActionItem* item = new CActionItem(QString::fromUtf8(entry.text), m_trayMenu, 1);
    item->SetToolTip(QString("<p style = 'color:balck;font-size:12px;'>%1").arg(QString::fromUtf8(entry.tip)));
    // The hover look of the entries is drawn from this object's eventFilter.
    item->contentWidget()->installEventFilter(this);
    connect(item, &QAction::triggered, this, entry.onTrigger);
    item->SetItemIcon(images + entry.image + "_normal.png", images + entry.image + "_hover.png");
    *entry.item = item;
  }
  // These calls fix the order on screen, not the table above; a new entry needs a row there and a
  // line here.
  m_trayMenu->addAction(m_feedback);
  m_trayMenu->addAction(m_openMain);
  m_trayMenu->addAction(m_openMini);
  m_trayMenu->addSeparator();
  m_trayMenu->addAction(m_switchAccount);
  m_trayMenu->addAction(m_quit);
}

void CSystemTrayIcon::PlaceMenu() {
  QRect rect = m_trayMenu->rect();
  rect.moveTo(m_menuPoint);
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return;
  const QRect screen = primary->geometry();
  // Kept on the primary screen by its own width or height.
  if (!screen.contains(rect.left(), 1)) rect.translate(rect.width(), 0);
  // The constant 1 stands in for the other axis, so each test judges one direction. On a 1920 x
  // 1080 screen a 150 x 200 menu opened at (1900, 1060) would end at (2049, 1259); it moves left
  // by 150 and up by 200, to (1750, 860).
  if (!screen.contains(rect.right(), 1)) rect.translate(-rect.width(), 0);
  if (!screen.contains(1, rect.bottom())) rect.translate(0, -rect.height());
  if (!screen.contains(1, rect.top())) rect.translate(0, rect.height());
  m_trayMenu->move(FennimorUtil::KeepOnScreen(rect));
}

void CSystemTrayIcon::Show() {
  if (m_shown) return;
  m_shown = true;
  m_iconShown = true;
  m_trayPos.SetTarget([this] { HoverHandling(); }, [this] { LeaveHandling(); });
  // A failure is only logged: the entry still counts as shown, so Remove will still reach the
  // backend.
  if (!m_backend->Add(m_icon, m_toolTip.left(kToolTipChars))) {
    WriteProgramLogNoMask(L"系统托盘添加失败，错误码:%d", 0);
  }
}

void CSystemTrayIcon::Remove() {
  if (!m_shown) return;
  m_shown = false;
  m_backend->Remove();
}

void CSystemTrayIcon::SetWaverable(bool waver) {
  m_trayPos.SetPolling(waver);
  // Stops the running timer first, so a second call with true restarts the blink instead of
  // leaving two timers.
  if (m_blinkTimerId != 0) killTimer(m_blinkTimerId);
  m_blinkTimerId = 0;
  if (waver) {
    m_blinkTimerId = startTimer(static_cast<int>(base::ScaledMs(kBlinkMs).count()));
    if (m_blinkTimerId == 0) WriteProgramLogNoMask(L"图标闪烁定时器启动失败");
    SetToolTips(QString(""));
    return;
  }
  // Blinking may stop in its blank phase; one more flip brings the icon back.
  if (!m_iconShown) SetTrayIcon(QIcon());
  // Must follow the flip, which empties the tool tip when it restores the icon.
  SetToolTips(VersionText());
}

// The argument is not used: each call flips between the blank entry and m_icon, so successive
// blink ticks give blank, icon, blank.
bool CSystemTrayIcon::SetTrayIcon(const QIcon&) {
  if (m_iconShown) {
    m_iconShown = false;
    return m_backend->SetIcon(QIcon());
  }
  m_iconShown = true;
  m_toolTip = QString("");
  m_backend->SetToolTip(m_toolTip);
  return m_backend->SetIcon(m_icon);
}

bool CSystemTrayIcon::SetToolTips(const QString& tip) {
  // The full text is kept; only what goes to the backend is cut.
  m_toolTip = tip;
  if (tip.isNull()) return m_backend->SetToolTip(QString());
  return m_backend->SetToolTip(tip.left(kToolTipChars));
}

bool CSystemTrayIcon::ShowMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon icon,
                                  int timeoutMs) {
  long long enabled = 1;
  // A value that is missing or cannot be read counts as enabled; only a stored 0 suppresses
  // balloons.
  if (!platform::registry::GetInt64(kExplorerAdvanced, L"EnableBalloonTips", &enabled)) enabled = 1;
  if (enabled == 0) return false;
  QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::NoIcon;
  // Any other value is shown without an icon.
  if (icon == QSystemTrayIcon::Information || icon == QSystemTrayIcon::Warning || icon == QSystemTrayIcon::Critical)
    kind = icon;
  return m_backend->ShowMessage(title.left(kBalloonTitleChars), message.left(kBalloonChars), kind, timeoutMs);
}

// The entry goes below those already in the menu. The icon argument is not used, and the caller
// has to connect the returned action.
QAction* CSystemTrayIcon::AddAction(const QString& text, QIcon) {
  CActionItem* item = new CActionItem(text, m_trayMenu, 1);
  m_trayMenu->addAction(item);
  return item;
}

QRect CSystemTrayIcon::GetIconRect() const { return m_backend->Geometry(); }

// Enter and Leave sent to this object pause and resume the blink. The timer keeps running
// meanwhile, so the icon stays in the phase it had.
bool CSystemTrayIcon::event(QEvent* event) {
  if (event->type() == QEvent::Enter) {
    m_blinkEnabled = false;
  } else if (event->type() == QEvent::Leave) {
    m_blinkEnabled = true;
  }
  return QObject::event(event);
}

bool CSystemTrayIcon::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
    // The menu repaints no entry widget under a moving pointer; the paint
    // below is what sets the entry's hover look.
    if (QWidget* content = qobject_cast<CActionContentWidget*>(watched)) content->update();
  }
  if (event->type() == QEvent::Paint) {
    CActionContentWidget* content = qobject_cast<CActionContentWidget*>(watched);
    if (content) {
      // Asks for the real cursor position at paint time, so the look does not depend on Enter and
      // Leave arriving in pairs.
      const bool inside = content->rect().contains(content->mapFromGlobal(QCursor::pos()));
      // Re-applying the style sheet repaints; only a change needs it.
      const QVariant shown = content->property("MouseHover");
      if (!shown.isValid() || shown.toBool() != inside) {
        // Stored before the restyle, so the repaint it causes finds no change and does not restyle
        // again.
        content->setProperty("MouseHover", inside);
        content->SetBackgroundRole(inside);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void CSystemTrayIcon::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_blinkTimerId) return;
  if (m_blinkEnabled) SetTrayIcon(QIcon());
}

void CSystemTrayIcon::TrayActivateSlot(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      emit DblClickTray();
      break;
    case QSystemTrayIcon::Trigger:
      // A single click does something only while a message is being announced.
      if (IsBlinking()) emit PopLastMessage();
      break;
    case QSystemTrayIcon::Context:
      ContextClick(QCursor::pos());
      break;
    default:
      qDebug() << "CSystemTrayIcon activated:" << reason;
      break;
  }
}

void CSystemTrayIcon::ContextClick(const QPoint& pos) {
  // Stored before popup, which shows the menu and so runs PlaceMenu, where this point is read.
  m_menuPoint = pos;
  emit ShowPopupWidget(m_menuPoint, false);
  m_trayMenu->popup(m_menuPoint);
}

void CSystemTrayIcon::MessageClickedSlot() { emit ShowMainWidget(); }

void CSystemTrayIcon::HoverHandling() {
  // An open menu keeps the hover pop-up away, as both would appear at the icon.
  if (!IsBlinking() || m_trayMenu->isVisible()) return;
  const QRect rect = GetIconRect();
  // Passes the icon's middle: a 24 x 24 icon at (1800, 1050) gives (1812, 1062).
  emit ShowPopupWidget(rect.topLeft() + QPoint(rect.width() / 2, rect.height() / 2), true);
}

// Sent even when HoverHandling stayed silent, so receivers must accept a false with no true before
// it.
void CSystemTrayIcon::LeaveHandling() { emit ShowPopupWidget(m_menuPoint, false); }
