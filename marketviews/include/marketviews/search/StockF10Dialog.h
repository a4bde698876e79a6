#pragma once
// The F10 window: one stock's fundamentals on the local F10 page, in one
// frameless window for the process.  While visible it follows the current
// stock (stocks only; indexes and plates have no F10).
#include <QPointer>
#include <QString>
#include <QWidget>

#include "marketviews/Export.h"
#include "stockmarket/CurrentStock.h"
#include "widgets/framework/ShellServices.h"

class QLabel;
class WebWidget;
class CWebBridge;
class WidgetResizeHandler;

// The window's black title bar.
class CHARVELLA_EXPORT CTitleWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CTitleWidget(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CHARVELLA_EXPORT CStockF10Dialog : public QWidget, public ICurrentStockObserver {
  Q_OBJECT

 public:
  // Made hidden on first use, with `services`; null without an application
  // object.
  static CStockF10Dialog* GetInstance(const shell::Services& services);
  // The one made already, else null.
  static CStockF10Dialog* Existing();
  // The window it is centred on when shown.
  void SetMoveMainWidget(QWidget* widget) { m_anchor = widget; }
  // Shows `symbol` when it is a stock; the widget argument is not used.
  void Show(const QString& symbol, const QString& name, QWidget* widget, bool topmost);
  void Hide() { hide(); }
  void OnUpdate(const CurrentStockItem& item) override;

  QString Title() const;
  // The page address last loaded; empty before the first.
  QString PageUrl() const;
  // Made on first use.
  WebWidget* Web();

 public slots:
  void CloseSlots();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit CStockF10Dialog(const shell::Services& services, QWidget* parent = nullptr);
  ~CStockF10Dialog() override;
  void InitializeUI();
  void SetTitle(const QString& symbol, const QString& name);
  void LoadUrlWithStock(const QString& symbol);

  const shell::Services m_services;
  WidgetResizeHandler* m_resize = nullptr;
  QPointer<QWidget> m_anchor;
  QLabel* m_icon = nullptr;
  QLabel* m_title = nullptr;
  WebWidget* m_web = nullptr;
  CWebBridge* m_bridge = nullptr;
  bool m_attached = false;
};
