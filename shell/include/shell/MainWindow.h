#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <map>

#include "shell/Dowloadmanager.h"
#include "shell/Export.h"
#include "shell/PageSupport.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/WidgetResizeHandler.h"

class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class QVBoxLayout;
class CGlobalSettings;
class CFeedBackWidget;
class CSystemTrayIcon;
class CWindowTitle;
class NavigationPanel;
class OptionalStockWidget;
class QuickSearchStock;

// The frameless main window: title bar, navigation column, the stack of the
// seven pages and the status bar.  It remembers its place and size per user
// and keeps itself on a visible screen.  Closing only hides it until the
// quit state is set.
class CQuorvaMainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit CQuorvaMainWindow(const shell::Services& services);
  ~CQuorvaMainWindow() override;

  void SetQuitState(bool quit) { m_quit = quit; }
  int GetMarginSize() const { return m_margin; }
  CSystemTrayIcon* GetTray() const { return m_tray; }
  // Unpacks the package that the update checker announced and asks whether
  // to install it.
  void updateVersion(const QString& package);
  // The open update question, null while none is open.
  DeletePromptMessage* GetUpdateWindow() const;
  void ShaskUpdasteWindow();
  // A package is being unpacked.
  bool IsUpdating() const { return m_updateBusy; }

  NavigationPanel* Navigation() const { return m_navigation; }
  QStackedWidget* Pages() const { return m_pages; }
  CWindowTitle* Title() const { return m_title; }
  // The stock search pop-up, made on the first call.
  QuickSearchStock* QuickSearch();
  CGlobalSettings* Settings() const { return m_settings; }
  QScrollArea* StatusArea() const { return m_statusArea; }
  int PreviousPage() const { return m_previousPage; }
  // Hands the memory freed meanwhile back to the system a second from now
  // (one hand-back covers the calls meanwhile): after a page switch, and
  // once the windows are built after sign-in.
  void ReturnFreedMemoryLater();

 signals:
  void CloseWindow();
  void StartTelegraph();

 public slots:
  void ShowFeedBack();
  void ShowGlobalSearch(QString content);

 private slots:
  void ShowSettingsWindow(bool show);
  void ShowUpdateWindow();
  void PopItemClicked(short id, bool showWidget);
  void ShortCutKeySlots(bool check);
  void InitGlobalShortKey();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void InitializeUI();
  void InitializeMainPage();
  void StorageScreenInfo();
  void CreateTray();
  void PageToggle(int id, bool on);
  void PageClick(int id);
  void PlaceOnShow();
  void AskToUpdate();
  std::wstring Section() const;

  shell::Services m_services;
  bool m_quit = false;
  short m_margin = 5;
  std::map<int, ISwitchCallBack*> m_switches;
  CGlobalSettings* m_settings = nullptr;
  NavigationPanel* m_navigation = nullptr;
  QStackedWidget* m_pages = nullptr;
  CWindowTitle* m_title = nullptr;
  QScrollArea* m_statusArea = nullptr;
  QStackedLayout* m_overlay = nullptr;
  QVBoxLayout* m_outer = nullptr;
  WidgetResizeHandler m_resizeHandler;
  CFeedBackWidget* m_feedback = nullptr;
  CSystemTrayIcon* m_tray = nullptr;
  QuickSearchStock* m_quickSearch = nullptr;
  OptionalStockWidget* m_optional = nullptr;  // the stock-detail page
  int m_previousPage = 0;
  QTimer m_returnMemory;  // see ReturnFreedMemoryLater
  CDowloadmanager m_download{1, m_services.clientFolder};
  QString m_updateFolder;
  QPointer<DeletePromptMessage> m_updatePrompt;
  bool m_updateBusy = false;  // a package is being unpacked
  bool m_updateStarted = false;  // the update program was started
};

namespace Pontivar {
// The one main window: created on the first call.
CQuorvaMainWindow* CreateMainWindow(const shell::Services& services);
// Sets the quit state and closes the window, which deletes it.
void DestoryMainWindow();
}  // namespace Pontivar
