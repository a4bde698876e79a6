#pragma once
// The panorama's up/down distribution tile ("个股涨跌"): how one trading
// day's stocks spread over price-change buckets, rising buckets red on the
// left from the limit-up end, falling ones green on the right to the
// limit-down end, under a strip with the day's rising, unchanged and falling
// counts.  Hovering a bar shows its share of the day's traded stocks.  Built
// on the first showing of its tab.
#include <QDate>
#include <QMap>
#include <QSharedPointer>
#include <QWidget>

#include <memory>

#include "marketviews/chartside/BarWidgetCallback.h"
#include "marketviews/Export.h"
#include "marketviews/tiles/StatisticsServices.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/MarketBreadth.h"

class QCustomPlot;
class QCPAxisTickerText;
class TooltipBars;
class TopToolTip;

typedef IUpdate1<DistributionItem> IStockDistributionObserver;

// The counts strip, laid out from the right: "上涨：N", "平盘：N", "下跌：N".
class CHARVELLA_EXPORT LegendTip : public QWidget {
  Q_OBJECT

 public:
  explicit LegendTip(QWidget* parent = nullptr);

  void SetUpCount(int count);
  void SetDownCount(int count);
  void SetFlatCount(int count);
  int UpCount() const { return m_nUp; }
  int DownCount() const { return m_nDown; }
  int FlatCount() const { return m_nFlat; }
  int Gap() const { return m_nGap; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_nUp = 0;
  int m_nDown = 0;
  int m_nFlat = 0;
  int m_nGap = 8;
};

class CHARVELLA_EXPORT StocksUpdown : public QWidget, public IStockDistributionObserver, public ConstructBase {
  Q_OBJECT

 public:
  explicit StocksUpdown(QWidget* parent,
                        const stock::StatisticsServices& services);
  ~StocksUpdown() override;

  void SetDate(const QDate& date);
  void OnBarShow(bool shown) override;
  // The subject's thread: copies and posts to the GUI thread.
  void OnUpdate(const DistributionItem& item) override;

  QDate Date() const;
  QCustomPlot* Plot() const;
  TooltipBars* UpBars() const;
  TooltipBars* DownBars() const;
  LegendTip* Legend() const;
  TopToolTip* ToolTip() const;
  QSharedPointer<QCPAxisTickerText> Ticker() const;

 protected:
  void DoConstruct() override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Private;
  IStockDistribution* Subject() const;
  void OnUpdateInMainThread(const DistributionItem& item);
  // The bar series report the key of the bar under the mouse, or -1.
  void OnHoverIndex(TooltipBars* sender, double key);
  bool ShowBar(TooltipBars* bars, double key);

  stock::StatisticsServices m_services;
  IStockDistribution* m_subject = nullptr;
  lumisk::GuiGuard m_gui;
  std::unique_ptr<Private> d;
};
