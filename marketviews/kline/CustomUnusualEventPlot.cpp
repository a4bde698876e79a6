/*
 * Draws one trading day's minute line with that day's unusual events, keyed so that the last
 * minute is 0 and earlier ones are negative. SetDate either follows live updates, for today, or
 * fetches the line and then the events once, for a past day. Observer updates and fetch answers
 * are carried to the GUI thread and dropped there if the picked day or symbol has changed. DrawDay
 * and ApplyEvents refill the line and the event group and end in Redraw. Mode 1 keeps the whole
 * day in view, mode 2 closes in on the newest events.
 */
#include <QDateTime>
#include <QShowEvent>

#include <algorithm>
#include <functional>
#include <vector>

#include "common/MarketStatus.h"
#include "common/Strings.h"
#include "common/TimeUtils.h"
#include "marketviews/kline/UnusualEventPlot.h"
#include "marketviews/charts/ChartAxes.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMLine.h"
#include "stockmarket/StockMarket.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// Minute keys run from 1 - kTradingMinutes to 0; the extra half at each end keeps the first and
// last minute off the plot's edges.
const QCPRange kWholeDay(0.5 - stock::kTradingMinutes, 0.5);

}  // namespace

UnusualEventSources UnusualEventSources::Of(const shell::Services& frame) {
  UnusualEventSources s;
  s.mline = frame.mline();
  s.events = frame.unusualEvents();
  // A callable and not a number, so the date is asked for at each SetDate and stays right past
  // midnight.
  s.today = [] { return static_cast<int>(common::GetCurrentServerDate()); };
  s.latestTradedDay = [] { return static_cast<int>(stock::GetLatestTradedDate()); };
  return s;
}

CustomUnusualEventPlot::CustomUnusualEventPlot(int mode, const UnusualEventSources& sources, QWidget* parent)
    : CustomPlotBase(parent), line_(new QCPGraphDataContainer), mode_(mode), sources_(sources), guard_(this) {
  if (!sources_.today) sources_.today = [] { return static_cast<int>(common::GetCurrentServerDate()); };
  Build();
  if (sources_.mline) sources_.mline->Attach(LineObserver());
  if (sources_.events) sources_.events->Attach(EventObserver());
}

CustomUnusualEventPlot::~CustomUnusualEventPlot() {
  // Detach waits for a delivery under way; closures still queued find the
  // guard gone with the plot.
  if (sources_.events) sources_.events->Detach(EventObserver());
  if (sources_.mline) sources_.mline->Detach(LineObserver());
}

void CustomUnusualEventPlot::Build() {
  auto* rect = new QCPAxisRect(this, false);
  key_axis_ = rect->addAxis(QCPAxis::atBottom);
  auto* left = new RGAxis(rect, QCPAxis::atLeft);
  rect->addAxis(QCPAxis::atLeft, left);
  value_axes_.push_back(left);
  auto* right = new RGAxis(rect, QCPAxis::atRight);
  rect->addAxis(QCPAxis::atRight, right);
  value_axes_.push_back(right);

  SetupAxisRect(rect);
  plotLayout()->addElement(0, 0, rect);
  rect->setMinimumSize(-1, 120);
  HideAxisLabel(key_axis_);

  left->setTicker(QSharedPointer<QCPAxisTicker>(new TPriceTicker(left, false)));
  right->setTicker(QSharedPointer<QCPAxisTicker>(new TPercentTicker(right)));
  ticker_ = new UnusualEventTicker(key_axis_);
  key_axis_->setTicker(QSharedPointer<QCPAxisTicker>(ticker_));

  rect->setMarginGroup(QCP::msLeft | QCP::msRight, GetMarginGroup());

  graph_ = addGraph(key_axis_, left);
  graph_->setName(QStringLiteral("GRAPH_TIME"));
  QPen pen = graph_->pen();
  pen.setColor(QColor(21, 109, 255));
  pen.setWidthF(1.5);
  graph_->setPen(pen);
  QLinearGradient gradient(0, 0, 0, 1);
  gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
  gradient.setColorAt(0, QColor(21, 109, 255, 100));
  gradient.setColorAt(0.7, QColor(21, 109, 255, 10));
  gradient.setColorAt(1, QColor(21, 109, 255, 0));
  graph_->setBrush(QBrush(gradient));
  // The graph and line_ share one container, which DrawDay empties and fills again.
  graph_->setData(line_);
  key_axis_->setRange(kWholeDay);
  // Until a day's line arrives: no figures of the axes' default 0 to 5.
  SetEmptyValueAxes({left, right}, 0);
}

void CustomUnusualEventPlot::showEvent(QShowEvent* event) {
  replot(QCustomPlot::rpRefreshHint);
  if (sources_.mline) sources_.mline->Resume(LineObserver(), true);
  if (sources_.events) sources_.events->Resume(EventObserver(), true);
  CustomPlotBase::showEvent(event);
}

void CustomUnusualEventPlot::hideEvent(QHideEvent* event) {
  if (sources_.mline) sources_.mline->Pause(LineObserver());
  if (sources_.events) sources_.events->Pause(EventObserver());
  CustomPlotBase::hideEvent(event);
}

void CustomUnusualEventPlot::SetDate(int date) {
  // Set before any request leaves, because the answers are checked against it when they come back.
  date_ = date;
  const int today = sources_.today ? sources_.today() : 0;
  if (date == today) {
    live_ = true;
    if (sources_.mline) {
      sources_.mline->SetKey(LineObserver(), symbol_);
      // While the plot is hidden its observer is paused and no line is fetched here; showEvent
      // resumes it.
      if (!sources_.mline->IsPaused(LineObserver())) sources_.mline->FetchMLine(symbol_.c_str(), 1, 0);
    }
    if (sources_.events) sources_.events->SetKey(EventObserver(), static_cast<unsigned long>(date));
    FetchEvents(date);
    return;
  }
  // Today's events must not reach a past day, also while its line is on
  // the way or when it never comes.
  live_ = false;
  if (sources_.events) sources_.events->RemoveKey(EventObserver());
  if (group_) group_->SetEvents({});
  // Clears the earlier day's line and axis figures at once, so they do not stand under the new
  // date while the answer is on its way.
  DrawDay(MLineDay());
  if (!sources_.mline) return;
  auto done = lumisk::OnGui(this, [this, date](const MLineDay& day) {
    if (date != date_ || live_) return;  // another day was picked meanwhile
    DrawDay(day);
    // The events are asked for after the line has come, so a past day whose line gets no answer
    // shows no events either.
    FetchEvents(date);
  });
  sources_.mline->FetchMLineOfDay(symbol_.c_str(), date, [done](const MLineDay& day) { done(day); });
}

void CustomUnusualEventPlot::FetchEvents(int date) {
  if (!sources_.events) return;
  auto done = lumisk::OnGui(this, [this, date](const std::list<StockUnusualEventItem>& events) {
    // Pick one day and then another, and the first day's answer may come last; it no longer
    // matches date_ and is dropped.
    if (date != date_) return;
    ApplyEvents(events);
  });
  sources_.events->FetchUnusualEvent(static_cast<unsigned long>(date),
                                     [done](const StockUnusualEventItems& events) { done(events); });
}

void CustomUnusualEventPlot::SelectEvent(const QString& time) {
  // Until a list with events has come there is no group, and a selection made then is dropped, not
  // kept for later.
  if (!group_ || mode_ != 1) return;
  group_->SetSelection(2, time.toStdWString(), true);
  Redraw();
}

void CustomUnusualEventPlot::OnUpdate(const std::list<StockUnusualEventItem>& events) {
  // The list is copied because the closure runs after this call has returned. live_ is tested
  // inside it, so an update queued just before a past day is picked does not reach that day.
  lumisk::PostToGui(guard_, [this, copy = events] {
    if (!live_) return;
    ApplyEvents(copy);
  });
}

void CustomUnusualEventPlot::OnUpdate(const StockMLineData& data) {
  lumisk::PostToGui(guard_, [this, copy = data] { ApplyLine(copy); });
}

void CustomUnusualEventPlot::ApplyLine(const StockMLineData& data) {
  if (common::Compare(data.symbol, symbol_, false) != 0) return;
  if (data.days.empty() || static_cast<int>(data.days.front().date) != date_) return;
  DrawDay(data.days.front());
}

void CustomUnusualEventPlot::DrawDay(const MLineDay& day) {
  day_ = day;
  line_->clear();
  QVector<QCPGraphData> points;
  points.reserve(static_cast<int>(day.minutes.size()));
  for (const MLineItem& minute : day.minutes) {
    const int index = FennimorUtil::CalcIndexVarTime(static_cast<unsigned int>(minute.time));
    if (index == -1) continue;
    // With N trading minutes, index 0 becomes 1 - N and the last index, N - 1, becomes 0.
    points.append(QCPGraphData(index - (stock::kTradingMinutes - 1), minute.price));
  }
  // The true tells QCustomPlot that the points are sorted already, so the minutes must come in
  // rising time order.
  line_->set(points, true);
  preclose_ = day.preclose;
  for (RGAxis* axis : value_axes_) axis->SetBaseValue(preclose_);
  graph_->setData(line_);
  // Mode 2 keeps the window ApplyEvents chose, so a line update does not undo its zoom.
  if (mode_ == 1) key_axis_->setRange(kWholeDay);

  // A range without width is not valid to QCustomPlot, so it marks a day without minutes for the
  // test below.
  QCPRange range(0, 0);
  if (!line_->isEmpty()) {
    bool found = false;
    const QCPRange values = line_->valueRange(found, QCP::sdBoth, kWholeDay);
    if (found) range = ValueRangeAround(preclose_, values);
  }
  QList<QCPAxis*> axes;
  for (RGAxis* axis : value_axes_) axes << axis;
  if (QCPRange::validRange(range)) {
    SetValueAxesLabelled(axes);
    for (QCPAxis* axis : axes) axis->setRange(range);
  } else {
    // A day without minutes: an empty plot about its previous close, not
    // the axis's default 0 to 5.
    SetEmptyValueAxes(axes, preclose_);
  }
  Redraw();
}

void CustomUnusualEventPlot::ApplyEvents(const std::list<StockUnusualEventItem>& events) {
  if (!events.empty()) {
    if (common::Compare(events.front().symbol, symbol_, false) != 0) return;
    if (!group_) group_ = new UnusualEventGroup(this, graph_);
    if (mode_ == 2) {
      // The window spans the four newest events, by their times: a list
      // that does not come newest first still shows its latest moves.
      std::vector<std::wstring> times;
      for (const StockUnusualEventItem& e : events) times.push_back(e.time);
      // Fixed-width date and time text sorts as time does, so the strings can be compared without
      // parsing. With fewer than four events the oldest one bounds the window.
      std::stable_sort(times.begin(), times.end(), std::greater<std::wstring>());
      const std::wstring& newest = times.front();
      const std::wstring& fourth = times[std::min<size_t>(3, times.size() - 1)];
      const QTime t1 = QDateTime::fromString(QString::fromStdWString(newest), kTimeFormat).time();
      const QTime t4 = QDateTime::fromString(QString::fromStdWString(fourth), kTimeFormat).time();
      // Ten minutes of room on each side, cut to the day. A fourth event at key -75 and a newest
      // at -4 give -85 and 6, and the 6 becomes 0.
      double lower = MinuteKeyOfTime(t4.hour(), t4.minute()) - 10;
      if (lower < -stock::kTradingMinutes) lower = 1 - stock::kTradingMinutes;
      double upper = MinuteKeyOfTime(t1.hour(), t1.minute()) + 10;
      if (upper > 0.5) upper = 0;
      key_axis_->setRange(lower, upper);
      group_->SetSelection(1, std::wstring(), false);
    }
  } else if (mode_ == 2) {
    key_axis_->setRange(kWholeDay);
  }
  // An empty list is passed on too: it takes the earlier events off the plot.
  if (group_) group_->SetEvents(events);
  Redraw();
}

void CustomUnusualEventPlot::Redraw() {
  // A hidden plot skips the drawing; showEvent replots with whatever has been stored by then.
  if (!isVisible()) return;
  replot(QCustomPlot::rpRefreshHint);
  replot(QCustomPlot::rpImmediateRefresh);
}
