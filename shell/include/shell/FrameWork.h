#pragma once

#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>

#include "widgets/framework/IFrameWork.h"
#include "shell/Export.h"
#include "shell/MainWindow.h"
#include "shell/MiniTelegraphDialog.h"

class PluginManager;
class QWidget;

// The one object through which the main program drives the windows: after
// the first sign-in it builds the tray popup, the mini window, the main
// window and the tray once, shows the mini window, switches between the two
// windows, answers the tray's menu and another process's messages (a second
// copy's text, the update checker's new-version notice).
class PONTIVAR_EXPORT FrameWork : public QObject, public IFrameWork {
  Q_OBJECT

 public:
  // Over the services' own factories.
  FrameWork();
  // Over the services given: the windows and pages it makes get them.
  explicit FrameWork(shell::Services services);
  ~FrameWork() override;

  quorvane::IPluginManager* GetPluginManager() const override;
  WId GetMainWindowID() const override;

  void ShowLoginWidget();
  // Hides `hide` and shows, raises and remembers `show` (either may be null).
  void ShowWindow(QWidget* show, QWidget* hide);
  // The tray's double click: raises what shows, else reopens the window
  // closed last.
  void ShowLastHideWidget();
  // Deletes the registered product windows (personal centre, articles, ...).
  void ClearResource();
  // The tray's quit: refused (the question shakes) while the update question
  // is open.
  void AppQuit();
  // Ends the client at once (the session's end): both windows go and the
  // event loop ends.
  void QuitClient();

  CQuorvaMainWindow* MainWindow() const { return m_main; }
  MiniTelegraphDialog* MiniWindow() const { return m_mini; }
  QWidget* CurrentWindow() const { return m_current; }

 public slots:
  void ReceiveMessage(QString message);
  void GlobalSerach(QString message, bool& success);
  void LoginSuccess();
  void SwitchAccount();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void InitializeWidget();
  void DestroyWindows();
  // Without a notification area nothing could bring a hidden window back:
  // when none shows, the client ends as the tray's quit ends it.
  void QuitWhenNothingShows();
  void QuitWhenNothingShowsLater();

  const shell::Services m_services;
  QPointer<QWidget> m_current;
  QPointer<MiniTelegraphDialog> m_mini;
  QPointer<CQuorvaMainWindow> m_main;
  std::unique_ptr<PluginManager> m_plugins;
};

namespace frame {
// Whether the desktop has a notification area.
PONTIVAR_EXPORT bool HasTrayHost();
}  // namespace frame

namespace shell {
// The services over their own factories, as the client runs.
Services FactoryServices();
}  // namespace shell
