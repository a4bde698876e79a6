#pragma once
// The money-effect tile of the panorama's statistics: how yesterday's
// limit-up stocks fare today, one curve from 9:30 to 15:00 in percent, with
// a legend row and a hover tool tip.  Built on the first showing of its tab;
// follows the date picker.  GUI thread only, except OnUpdate.
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "marketviews/chartside/BarWidgetCallback.h"
#include "marketviews/Export.h"
#include "stockmarket/MarketBreadth.h"

class GraphToolTip;
class LegendWidget;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QMouseEvent;
struct ProfitableEffectPrivate;

typedef IUpdate1<MoneyEffectItems> IMoneyEffectObserver;

class CHARVELLA_EXPORT ProfitableEffect : public QWidget, public IMoneyEffectObserver, public ConstructBase {
  Q_OBJECT

 public:
  // On `subject` (null: nothing is keyed or fetched).
  ProfitableEffect(IMoneyEffect* subject, QWidget* parent);
  ~ProfitableEffect() override;

  // The trading day shown; the same day again changes nothing.
  void SetDate(const QDate& date);
  QDate Date() const;

  void OnBarShow(bool shown) override;
  // Any thread: handed to the GUI thread.
  void OnUpdate(const MoneyEffectItems& items) override;

  // The x of an HHMM time: 9:30..11:30 give 0..120, 13:00..15:00 give
  // 121..241; -1 for a time that is not drawn.
  static int MinuteIndex(int hhmm);
  // "昨日涨停股平均 1.23%", or "昨日涨停股平均 --%" without a value.
  static QString LegendText(const double* value);

  // Null until built.
  QCustomPlot* Plot() const;
  QCPGraph* Graph() const;
  QLabel* LegendLabel() const;
  GraphToolTip* ToolTip() const;
  bool IsHovering() const;

 protected:
  void DoConstruct() override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private slots:
  void MouseMove(QMouseEvent* event);

 private:
  void OnUpdateInMainThread(const MoneyEffectItems& items);
  void UpdateHover();
  void ShowLegend(const QString& text);
  IMoneyEffectObserver* Observer() { return this; }

  IMoneyEffect* m_subject = nullptr;
  std::unique_ptr<ProfitableEffectPrivate> d;
  // Taken on the GUI thread at construction: answers posted after the tile
  // is gone reach nothing.
  QPointer<QObject> m_guard;
};
