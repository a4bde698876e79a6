#pragma once
// The panorama's strength rating tile ("强弱评级"): the counts of stocks at
// the limit-up and at the limit-down price through one trading day, minute
// by minute, with a legend row of the latest counts (or those under the
// mouse) and a time tool tip.  The first tab of its tool bar, so it is built
// when it is registered, not on its first showing.
#include <QDate>
#include <QPoint>
#include <QWidget>

#include <memory>
#include <vector>

#include "marketviews/chartside/BarWidgetCallback.h"
#include "marketviews/Export.h"
#include "marketviews/tiles/StatisticsServices.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/MarketBreadth.h"

class QCPGraph;
class QCustomPlot;
class QLabel;
class QMouseEvent;
class GraphToolTip;
class LegendWidget;

typedef IUpdate1<StrengthRatingItems> IStrengthRatingObserver;

class CHARVELLA_EXPORT StrengthGrade : public QWidget, public IStrengthRatingObserver, public ConstructBase {
  Q_OBJECT

 public:
  explicit StrengthGrade(QWidget* parent,
                         const stock::StatisticsServices& services);
  ~StrengthGrade() override;

  bool IsDelay() override { return false; }
  void SetDate(const QDate& date);
  void OnBarShow(bool shown) override;
  // The subject's thread: copies and posts to the GUI thread.
  void OnUpdate(const StrengthRatingItems& items) override;

  QDate Date() const;
  QCustomPlot* Plot() const;
  QCPGraph* UpGraph() const;
  QCPGraph* DownGraph() const;
  QLabel* UpLegendLabel() const;
  QLabel* DownLegendLabel() const;
  GraphToolTip* ToolTip() const;

 protected:
  void DoConstruct() override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private slots:
  void MouseMove(QMouseEvent* event);

 private:
  struct Private;
  IStrengthRating* Subject() const;
  void OnUpdateInMainThread(const StrengthRatingItems& items);
  void UpdateHover();
  void SetTexts(const QString& up, const QString& down);

  stock::StatisticsServices m_services;
  IStrengthRating* m_subject = nullptr;
  lumisk::GuiGuard m_gui;
  std::unique_ptr<Private> d;
};
