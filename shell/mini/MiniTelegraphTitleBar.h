#pragma once
// The dark strip at the top of the mini news-flash window: the signed-in
// user's round portrait (hover: information panel, click: personal centre),
// the word mark and four picture buttons, reported to the window by code.
#include <QString>
#include <QWidget>

#include "widgets/framework/ShellServices.h"

class CAbstractInformationPanel;
class QLabel;
class QPushButton;
class UserAvatarDownloadedMsg;

class MiniTelegraphTitleBar : public QWidget {
  Q_OBJECT

 public:
  enum UI {
    TopShow = 0,
    ShowMainWindow = 1,
    Minimize = 2,
    Close = 3,
  };
  Q_ENUM(UI)

  MiniTelegraphTitleBar(const shell::Services& services, QWidget* parent);
  ~MiniTelegraphTitleBar() override;

  bool IsPinned() const { return m_pinned; }
  QLabel* Portrait() const { return m_portrait; }
  CAbstractInformationPanel* InformationPanel() const { return m_panel; }

 signals:
  void ToolButtonClicked(MiniTelegraphTitleBar::UI btn);

 private slots:
  void OnButtonCloseClicked();
  void OnButtonShowMainWindowClicked();
  void OnButtonMinimizeClicked();
  void OnButtonTopShowClicked();
  void EditUserInformationSlot();
  void EditUserAuthenticationInfoSlot();
  void QuorvaAuthenticationSlot();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void InitializeUI();
  void LoadStyle();
  void SetButtonStyle(QPushButton* button, QString normal, QString hover, QString pressed, bool fitToPicture);
  void OnUserAvatarDownloaded(UserAvatarDownloadedMsg* message);
  // The avatar, rounded off the GUI thread; a later one wins.
  void ShowPortrait(const QString& path);
  void PortraitEntered();

  const shell::Services m_services;
  QPushButton* m_pinButton = nullptr;
  QLabel* m_portrait = nullptr;
  QString m_portraitPath;  // the avatar file asked for last
  CAbstractInformationPanel* m_panel = nullptr;
  bool m_pinned = false;
};

namespace mini {

// Keeps `window` above all other windows or lets it go again.  Changing the
// hint makes Qt re-create the native window, which hides it: a visible
// window is shown again at the same place and size.
void SetWindowPinned(QWidget* window, bool pinned);

}  // namespace mini
