#pragma once
// The money-flow panel of a stock: today's main-force and retail flows as a
// ring and the 5- and 10-day main-force flows as two bars, live from the
// capital in/out subject.  It follows the current stock when asked to.
#include <QPointer>
#include <QWidget>

#include "marketviews/Export.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockInOut.h"

class PieChart;
class QLabel;

class CHARVELLA_EXPORT CashFlow : public QWidget,
                                  public IUpdate1<CurrentStockItem>,
                                  public IUpdate1<StockInOutItem> {
  Q_OBJECT

 public:
  // With the subjects to use; a null current-stock subject follows nothing.
  CashFlow(bool follow, IStockInOut* flows, ICurrentStock* current, QWidget* parent);
  ~CashFlow() override;

  void SetStock(const QString& symbol);
  QString Stock() const { return m_symbol; }
  PieChart* Chart() const { return m_chart; }

  // Any thread: handed to the GUI thread.
  void OnUpdate(const CurrentStockItem& item) override;
  void OnUpdate(const StockInOutItem& item) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void UpdateInOut(const StockInOutItem& item);
  IUpdate1<StockInOutItem>* FlowObserver() { return this; }

  const bool m_follow;
  IStockInOut* m_flows = nullptr;
  ICurrentStock* m_current = nullptr;
  QString m_symbol;
  QLabel* m_caption = nullptr;
  PieChart* m_chart = nullptr;
  QLabel* m_noData = nullptr;  // in the chart's place for an index or a plate
  // Taken on the GUI thread at construction; replies posted after the panel
  // is gone reach nothing.
  QPointer<QObject> m_guard;
};
