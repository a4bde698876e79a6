#pragma once

// The installer's one window: a frameless 678 x 518 wizard holding the three
// pages of installing or of uninstalling.
#include <QWidget>

#include "widgets/framework/WidgetResizeHandler.h"

class QStackedWidget;

namespace installer {

class InstallManager : public QWidget {
  Q_OBJECT

 public:
  explicit InstallManager(bool install, QWidget* parent = nullptr);
  QStackedWidget* Pages() const { return m_pages; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  WidgetResizeHandler m_dragHandler;
  bool m_install;
  QStackedWidget* m_pages = nullptr;
};

}  // namespace installer
