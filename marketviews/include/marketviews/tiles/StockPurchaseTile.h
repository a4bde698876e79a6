#pragma once
// The panorama's new-share tile ("新股申购"): the shares open for
// subscription in a six-column table (name, subscription day, code, issue
// price, issue volume, subscription limit); the row under the pointer lights
// up.  Built on the first showing of its page; every showing asks for a
// fresh list and fits the columns to the tile's width: ninths of it where
// they hold the values, else what the values need, with a scroll bar.
#include <QSize>
#include <QWidget>

#include "marketviews/chartside/BarWidgetCallback.h"
#include "marketviews/Export.h"
#include "marketviews/tiles/StatisticsServices.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/OnDemandMarket.h"

class QTableWidget;

typedef IUpdate1<StockPurchaseItems> IStockPurchaseObserve;

class CHARVELLA_EXPORT CStockPurchaseWidget : public QWidget, public IStockPurchaseObserve, public ConstructBase {
  Q_OBJECT

 public:
  explicit CStockPurchaseWidget(QWidget* parent,
                                const stock::StatisticsServices& services);
  ~CStockPurchaseWidget() override;

  void OnBarShow(bool shown) override;
  // The subject's thread: an empty list is dropped, any other copied and
  // posted to the GUI thread.
  void OnUpdate(const StockPurchaseItems& items) override;

  QTableWidget* Table() const { return m_table; }
  int HoveredRow() const { return m_hoverRow; }

 public slots:
  void cellEnter(int row, int column);

 protected:
  void DoConstruct() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  IStockPurchase* Subject() const;
  void ResizeColumns(const QSize& size);
  int ColumnNeed(int column) const;
  void UpdatePurchaseTable(const StockPurchaseItems& items);
  void PaintRow(int row, const char* colour);

  stock::StatisticsServices m_services;
  IStockPurchase* m_subject = nullptr;
  lumisk::GuiGuard m_gui;
  QTableWidget* m_table = nullptr;
  int m_hoverRow = -1;
};
