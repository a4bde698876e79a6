#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>

#include "widgets/Export.h"

class CActionItem;

// What the tray icon needs of the desktop's notification area.  The client
// uses a QSystemTrayIcon; tests put in a backend that records the calls.
// A backend reports clicks with Activated (Trigger for a left click,
// DoubleClick, Context for a right click) and balloon clicks with
// MessageClicked.
class FENNIMOR_EXPORT CTrayBackend : public QObject {
  Q_OBJECT

 public:
  explicit CTrayBackend(QObject* parent = nullptr);
  ~CTrayBackend() override;

  // Puts the icon into the notification area.
  virtual bool Add(const QIcon& icon, const QString& toolTip) = 0;
  // A null icon blanks the entry (a transparent picture).
  virtual bool SetIcon(const QIcon& icon) = 0;
  virtual bool SetToolTip(const QString& toolTip) = 0;
  virtual bool ShowMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon icon,
                           int timeoutMs) = 0;
  virtual void Remove() = 0;
  // The icon's rectangle on the screen; empty when the desktop does not tell.
  virtual QRect Geometry() const = 0;

 signals:
  void Activated(QSystemTrayIcon::ActivationReason reason);
  void MessageClicked();
};

// The backend of the client: a QSystemTrayIcon.
std::unique_ptr<CTrayBackend> CreateQtTrayBackend();

// The tray menu; FixedPostion comes before the menu handles its show event,
// so a handler can still move it.
class CTrayMenu : public QMenu {
  Q_OBJECT

 public:
  explicit CTrayMenu(QWidget* parent = nullptr);

 signals:
  void FixedPostion();

 protected:
  bool event(QEvent* event) override;
};

// Tells when the pointer comes to rest on the tray icon and when it leaves
// it.  The desktop reports no pointer moves over the icon, so a timer on the
// GUI thread compares the cursor with the icon's rectangle every second.
class FENNIMOR_EXPORT CSystemTrayPos {
 public:
  FENNIMOR_NO_EXPORT explicit CSystemTrayPos(std::function<QRect()> iconRect);
  FENNIMOR_NO_EXPORT virtual ~CSystemTrayPos();
  CSystemTrayPos(const CSystemTrayPos&) = delete;
  CSystemTrayPos& operator=(const CSystemTrayPos&) = delete;

  // One round of the timer, with the cursor at `cursor`.
  void Check(const QPoint& cursor);
  bool IsHovering() const { return m_hovering != 0; }
  // Whether rounds are wanted (they are from the start).  Unwanted, they stop
  // once the pointer is off the icon, so a hover still gets its leave.
  void SetPolling(bool on);
  bool IsPolling() const { return m_timer.isActive(); }

 protected:
  virtual void Hover() = 0;
  virtual void Leave() = 0;

 private:
  QPoint m_lastPos;
  int m_hovering = 0;
  bool m_polling = true;
  std::function<QRect()> m_iconRect;
  QTimer m_timer;
};

// Hands hover and leave to a target; nothing happens while none is set.
class FENNIMOR_EXPORT CMsgTrayPos : public CSystemTrayPos {
 public:
  explicit CMsgTrayPos(std::function<QRect()> iconRect);
  ~CMsgTrayPos() override;
  void SetTarget(std::function<void()> hover, std::function<void()> leave);

 protected:
  void Hover() override;
  void Leave() override;

 private:
  std::function<void()> m_hover;
  std::function<void()> m_leave;
};

// The client's icon in the notification area with its menu, blinking while
// unread messages wait, the hover pop-up signal and balloon messages.
class FENNIMOR_EXPORT CSystemTrayIcon : public QObject {
  Q_OBJECT

 public:
  CSystemTrayIcon(const QIcon& icon, QObject* parent);
  // With a backend of the caller's (tests).
  CSystemTrayIcon(const QIcon& icon, QObject* parent, std::unique_ptr<CTrayBackend> backend);
  FENNIMOR_NO_EXPORT ~CSystemTrayIcon() override;

  void Show();
  // Takes the icon out of the notification area at once; Show adds it again.
  void Remove();
  bool IsShown() const { return m_shown; }
  void SetWaverable(bool waver);
  // Toggles the shown icon between blank and the stored icon.
  FENNIMOR_NO_EXPORT bool SetTrayIcon(const QIcon& unused);
  // The icon shows at most 127 characters of the tool tip.
  bool SetToolTips(const QString& tip);
  const QString& GetToolTips() const { return m_toolTip; }
  // False when balloon tips are switched off ("EnableBalloonTips" 0).
  FENNIMOR_NO_EXPORT bool ShowMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon icon, int timeoutMs);
  FENNIMOR_NO_EXPORT QAction* AddAction(const QString& text, QIcon unused);
  FENNIMOR_NO_EXPORT QRect GetIconRect() const;

  CTrayMenu* Menu() const { return m_trayMenu; }
  bool IsBlinking() const { return m_blinkTimerId != 0; }
  bool IsIconShown() const { return m_iconShown; }

 signals:
  void DblClickTray();
  void OpenFeedback();
  void ShowMainWidget();
  void ShowMiniWidget();
  void SwitchAccount();
  void ShowPopupWidget(const QPoint& pos, bool show = true);
  void PopLastMessage();
  void AppQuit();

 protected:
  FENNIMOR_NO_EXPORT bool event(QEvent* event) override;
  FENNIMOR_NO_EXPORT bool eventFilter(QObject* watched, QEvent* event) override;
  FENNIMOR_NO_EXPORT void timerEvent(QTimerEvent* event) override;

 private slots:
  FENNIMOR_NO_EXPORT void TrayActivateSlot(QSystemTrayIcon::ActivationReason reason);
  FENNIMOR_NO_EXPORT void MessageClickedSlot();

 private:
  FENNIMOR_NO_EXPORT void CreateMenu();
  FENNIMOR_NO_EXPORT void PlaceMenu();
  FENNIMOR_NO_EXPORT void ContextClick(const QPoint& pos);
  FENNIMOR_NO_EXPORT void HoverHandling();
  FENNIMOR_NO_EXPORT void LeaveHandling();

  bool m_blinkEnabled = true;
  int m_blinkTimerId = 0;
  QIcon m_icon;
  bool m_iconShown = true;
  QPoint m_menuPoint;
  bool m_shown = false;
  CTrayMenu* m_trayMenu = nullptr;
  CActionItem* m_feedback = nullptr;
  CActionItem* m_openMain = nullptr;
  CActionItem* m_openMini = nullptr;
  CActionItem* m_switchAccount = nullptr;
  CActionItem* m_quit = nullptr;
  QString m_toolTip;
  std::unique_ptr<CTrayBackend> m_backend;
  CMsgTrayPos m_trayPos;
};
