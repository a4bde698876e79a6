#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "frame/IFrameWork.h"
#include "shell/Export.h"

class PluginManager;
class QWidget;
class CQuorvaMainWindow;

// The one object through which the main program drives the windows.  This
// is the provisional frame: after sign-in it builds and shows the main
// window (there is no mini window yet), a second copy's text raises it, and
// the tray's quit and switch account end the client (the latter asking for a
// restart with exit code 773).
class PONTIVAR_EXPORT FrameWork : public QObject, public IFrameWork {
  Q_OBJECT

 public:
  FrameWork();
  ~FrameWork() override;

  quorvane::IPluginManager* GetPluginManager() const override;
  WId GetMainWindowID() const override;

  void ShowLoginWidget();
  // Ends the client as the tray's quit does (also used for the session's end).
  void QuitClient();
  CQuorvaMainWindow* MainWindow() const;

 public slots:
  void ReceiveMessage(QString message);
  void GlobalSerach(QString message, bool& success);
  void LoginSuccess();
  void SwitchAccount();

 private:
  void InitializeWidget();
  void ShowWindow(QWidget* show, QWidget* hide);
  void CloseMainWindow();

  QPointer<QWidget> m_current;
  QPointer<CQuorvaMainWindow> m_main;
  bool m_built = false;
  PluginManager* m_plugins = nullptr;
};
