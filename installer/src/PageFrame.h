#pragma once

// What every page of the installer's two wizards shares: the process record
// of the user's choices and the run's outcome, the page frame with the title
// bar's close and minimise actions, and the small dialogs and button style.
#include <QFrame>
#include <QString>

#include <atomic>

class QPushButton;
class QWidget;

namespace installer {

struct InstallState {
  // Flags a task thread may set while the GUI thread reads them.
  std::atomic<bool> deskShortcut{true};
  std::atomic<bool> autoBoot{true};
  std::atomic<bool> completed{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> failed{false};
  // Written on the GUI thread before the run starts; read-only afterwards.
  QString installDir;
};

InstallState& GetInstallState();
// Back to the initial values (tests run several wizards in one process).
void ResetInstallStateForTest();

void SwitchToPage(QWidget* page, int index);
void ShowMessageBox(QWidget* parent, const QString& title, const QString& text);
// 1 when the user confirmed.
int ShowConfirmPrompt(QWidget* window, const QString& title, const QString& text);
void SetImageButtonStyle(QPushButton* button, const QString& normal, const QString& hover, const QString& pressed,
                         const QString& disabled, int font_size);

// The frame of every page; its slots are reached by name from the title
// bar's buttons.
class CPageWidget : public QFrame {
  Q_OBJECT

 public:
  explicit CPageWidget(QWidget* parent = nullptr);

 public slots:
  void on_toolButton_close_clicked();
  void on_toolButton_min_clicked();

 protected:
  QWidget* TopWindow();
};

class TitleWidget : public QFrame {
  Q_OBJECT

 public:
  explicit TitleWidget(QWidget* parent = nullptr);
};

}  // namespace installer
