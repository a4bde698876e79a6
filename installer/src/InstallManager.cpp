/*
 * Builds the wizard window, opens its first page and reports how a run starts and ends. The pages
 * are stacked as start, progress and complete, and they move on by number through SwitchToPage, so
 * progress must stay at index 1 and complete at index 2. Closing from the title bar or from a page
 * leads to closeEvent, which reads the shared InstallState to decide whether to ask the user and
 * which outcome to report.
 */
#include "InstallManager.h"

#include <QCloseEvent>
#include <QIcon>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "PageFrame.h"
#include "Pages.h"
#include "qtservices/StatisticsManager.h"

namespace installer {

InstallManager::InstallManager(bool install, QWidget* parent) : QWidget(parent), m_dragHandler(nullptr), m_install(install) {
  setWindowIcon(QIcon(QStringLiteral(":/res/Remvale.png")));
  setWindowTitle(QStringLiteral("Quorvane"));
  setObjectName(QStringLiteral("QuorvaneInstall"));
  setMouseTracking(true);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(678, 518);
  // The frameless window has no system title bar to drag, so the handler is attached to the window
  // itself; resizing is off to match the fixed size.
  m_dragHandler.setWidgetResizable(false);
  m_dragHandler.activateOn(this);
  setStyleSheet(QStringLiteral("font-family:%1;").arg(QStringLiteral("微软雅黑")));

  setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_pages = new QStackedWidget(this);
  m_pages->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_pages);
  if (install) {
    m_pages->setStyleSheet(
        QStringLiteral("QStackedWidget{background-image: url(:/res/Resources/install/bk.png);}"));
    m_pages->addWidget(new InstallStartPage(m_pages));
    m_pages->addWidget(new InstallProgressPage(m_pages));
    m_pages->addWidget(new InstallCompletePage(m_pages));
  } else {
    m_pages->setStyleSheet(
        QStringLiteral("QStackedWidget{background-image: url(:/res/Resources/uninstall/bk.png);}"));
    m_pages->addWidget(new UninstallStartPage(m_pages));
    m_pages->addWidget(new UninstallProgressPage(m_pages));
    m_pages->addWidget(new UninstallCompletePage(m_pages));
  }
  m_pages->setCurrentIndex(0);
  StatisticsManager::Report(install ? "install.start" : "uninstall.start");
}

void InstallManager::closeEvent(QCloseEvent* event) {
  const InstallState& state = GetInstallState();
  // An uninstallation is closed without asking, and so is an installation that failed or whose
  // last button was pressed. Closing from the title bar on the last page still asks, because
  // finished is false there.
  if (m_install && !state.failed && !state.finished) {
    const QString text = QStringLiteral("您确实要退出\"Quorvane\"安装程序?");
    if (ShowConfirmPrompt(this, QStringLiteral("Quorvane安装"), text) != 1) {
      // Ignoring the event keeps the window open, and returning here keeps the close from being
      // reported.
      event->ignore();
      return;
    }
  }
  // The report depends on completed, not on finished: an installation closed on its last page
  // without starting the client still counts as complete.
  if (state.completed)
    StatisticsManager::Report(m_install ? "install.complete" : "uninstall.complete");
  else
    StatisticsManager::Report(m_install ? "install.close" : "uninstall.close");
  event->accept();
}

void InstallManager::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

}  // namespace installer
