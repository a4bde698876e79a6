#pragma once
// The panorama's margin trading tile ("融资融券"): the market's margin
// balance day by day as bars (hundred millions, left axis) against the
// Shanghai composite's close as a line (right axis), with a side tool tip
// over the hovered bar.  Built on the first showing of its page; every
// showing asks for a fresh list.
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "marketviews/chartside/BarWidgetCallback.h"
#include "marketviews/Export.h"
#include "marketviews/tiles/StatisticsServices.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/OnDemandMarket.h"

class QCPAxisTickerText;
class QCPGraph;
class QCustomPlot;
class QLabel;
class LegendWidget;
class SideToolTip;
class TooltipBars;

typedef IUpdate1<MarginTradeItems> IMarginTradeObserve;

class CHARVELLA_EXPORT CMarginTradeWidget : public QWidget, public IMarginTradeObserve, public ConstructBase {
  Q_OBJECT

 public:
  explicit CMarginTradeWidget(QWidget* parent,
                              const stock::StatisticsServices& services);
  ~CMarginTradeWidget() override;

  void OnBarShow(bool shown) override;
  // The subject's thread: copies and posts to the GUI thread.
  void OnUpdate(const MarginTradeItems& items) override;

  QCustomPlot* Plot() const;
  TooltipBars* Bars() const;
  QCPGraph* IndexGraph() const;
  SideToolTip* ToolTip() const;
  QSharedPointer<QCPAxisTickerText> DateTicker() const;

 protected:
  void DoConstruct() override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Private;
  IMarginTrade* Subject() const;
  void UpdateMarginTrade(const MarginTradeItems& items);
  void OnHoverIndex(double key);

  stock::StatisticsServices m_services;
  IMarginTrade* m_subject = nullptr;
  lumisk::GuiGuard m_gui;
  std::unique_ptr<Private> d;
};
