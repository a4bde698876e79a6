#pragma once

#include <QObject>
#include <QPointer>

#include "newscenter/Observer.h"
#include "newscenter/TelegraphTypes.h"
#include "shell/Export.h"
#include "widgets/framework/ResizableFramelessWidget.h"
#include "widgets/framework/ShellServices.h"
#include "qtservices/GuiThread.h"

class MiniTelegraphList;
class MiniTelegraphTitleBar;
class QStackedLayout;
class QVBoxLayout;

Q_DECLARE_INTERFACE(ISubscriber, "ISubscriber")

// The small news-flash window: the live flashes in a narrow column under its
// own title bar, a toast for new ones, the network-error banner after a
// failed fetch.  It keeps its place and size per user and can be pinned
// above all other windows.  A close only hides it; TelegraphControls owns
// the one instance.
class MiniTelegraphDialog : public ResizableFramelessWidget, public FlashSubscriber {
  Q_OBJECT
  Q_INTERFACES(ISubscriber)

 public:
  // Title-bar button codes (MiniTelegraphTitleBar::UI).
  enum ToolButton { kPin = 0, kShowMainWindow = 1, kMinimize = 2, kClose = 3 };

  explicit MiniTelegraphDialog(const shell::Services& services, QWidget* parent = nullptr);
  ~MiniTelegraphDialog() override;

  // Places the window from the user's saved geometry (the top-right corner
  // of the primary work area the first time); call before the first show.
  void UpdatePosition();

  // Publisher threads: copy and post to the GUI thread.
  void OnStartUpdate() override;
  void OnUpdate(int error, const ResponseTelegraphData* data) override;
  void OnUpdateCountInfo(CountInfoMap counts) override;

  virtual void OnUpdateCountInfoInMainThread(CountInfoMap counts);

  bool IsPinned() const { return m_pinned; }
  MiniTelegraphTitleBar* TitleBar() const { return m_titleBar; }
  MiniTelegraphList* List() const;

 signals:
  // The user asked for the main window.
  void StartMainWindow();
  // The user closed the window with the title bar's close button.
  void CloseWindow();

 public slots:
  void OnToolBarButtonClicked(int btn);
  void ShowMiniTelegraphSlots();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  const shell::Services m_services;

  void InitializeUI();
  void LoadStyle() {}
  void UpdateTLGData(const ResponseTelegraphData& data);
  void ProcessNetworkError(int error);

  MiniTelegraphTitleBar* m_titleBar = nullptr;
  // A child: it goes before the guard below clears (children die in the
  // window's destructor), so the GUI-thread forwarders check it themselves.
  QPointer<MiniTelegraphList> m_list;
  QStackedLayout* m_stack = nullptr;
  QVBoxLayout* m_outer = nullptr;
  bool m_pinned = false;
  ITelegraphPublisher* m_publisher = nullptr;  // the one subscribed to
  // Taken on the GUI thread when the object is made; the service's
  // threads post their answers against it.
  const lumisk::GuiGuard m_gui{this};
};

// The mini window's single instance.
namespace TelegraphControls {
// Creates the window (no parent) on the first call; the same one afterwards.
MiniTelegraphDialog* CreateMainWindow(const shell::Services& services);
// Closes the window, deletes it on the event loop and forgets it.
void DestoryMainWindow();
}  // namespace TelegraphControls
