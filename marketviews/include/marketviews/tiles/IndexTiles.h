#pragma once
// The index tiles of the panorama: a thin quote bar (level, arrow, change in
// percent and in points) over the index's one-day minute chart.  GUI thread
// only, except the bar's OnUpdate, which only posts a copy.
#include <QFrame>
#include <QPointer>

#include <string>

#include "marketviews/Export.h"
#include "marketviews/charts/ChartSync.h"
#include "stockmarket/IndexMarket.h"
#include "widgets/framework/ShellServices.h"

class QLabel;
class QMouseEvent;
class TCustomPlot;

namespace stock {
class ITLineController;
}

class CHARVELLA_EXPORT TLineBar : public QFrame, public IIndexMarketObserver {
 public:
  // On `index` (null: nothing arrives).
  TLineBar(const std::wstring& symbol, IIndexMarket* index, QWidget* parent);
  ~TLineBar() override;

  // Any thread: handed to the GUI thread.
  void OnUpdate(const IndexMarketSummaries& summaries) override;

  std::wstring Symbol() const { return m_symbol; }
  QLabel* PriceLabel() const { return m_pPriceLabel; }
  QLabel* ArrowLabel() const { return m_pArrowLabel; }
  QLabel* RatioLabel() const { return m_pRatioLabel; }
  QLabel* DiffLabel() const { return m_pDiffLabel; }

  static const char kUpArrow[];
  static const char kDownArrow[];

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildUi();
  void OnUpdateInMainThread(const IndexMarketSummaries& summaries);

  const std::wstring m_symbol;
  IIndexMarket* m_index = nullptr;
  QLabel* m_pPriceLabel = nullptr;
  QLabel* m_pArrowLabel = nullptr;
  QLabel* m_pRatioLabel = nullptr;
  QLabel* m_pDiffLabel = nullptr;
  // Taken on the GUI thread at construction: summaries posted after the bar
  // is gone reach nothing.
  QPointer<QObject> m_guard;
};

class CHARVELLA_EXPORT TLineWidget : public QFrame, public ILineWidget {
  Q_OBJECT

 public:
  // On the services' index summaries and a minute-line controller of the
  // plot's own on their minute lines.
  TLineWidget(const shell::Services& services, const std::wstring& symbol, QWidget* parent);
  // On `index` and, when given, `controller` (it must outlive the tile);
  // without one the plot keys its own on `mline`.
  TLineWidget(const std::wstring& symbol, IIndexMarket* index, stock::ITLineController* controller,
              QWidget* parent, IStockMLine* mline = nullptr);
  ~TLineWidget() override;

  ChartSync* GetChartSync() override { return &m_chartSync; }

  std::wstring Symbol() const { return m_symbol; }
  TLineBar* Bar() const { return m_bar; }
  TCustomPlot* Plot() const { return m_plot; }

 signals:
  void mouseDoubleClick(QMouseEvent* event);

 private:
  void SnapCrossLine(QMouseEvent* event);

  const std::wstring m_symbol;
  ChartSync m_chartSync;
  TLineBar* m_bar = nullptr;
  TCustomPlot* m_plot = nullptr;
};
