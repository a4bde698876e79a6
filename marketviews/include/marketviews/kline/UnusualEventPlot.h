#pragma once
// The market monitor: the minute line of "sh000001" for one trading day with
// a mark for every unusual market event of that day.  Mode 1 (the K-line
// page's panel) shows the whole day and can single out one event; mode 2
// (the overview tile) follows the four newest events.  GUI thread only; the
// subjects' deliveries are copied and posted to it.
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <QPointer>

#include <qcustomplot.h>

#include "base/Observer.h"
#include "marketviews/Export.h"
#include "marketviews/charts/CustomLayer.h"
#include "marketviews/charts/CustomPlotBase.h"
#include "widgets/framework/ShellServices.h"
#include "stockmarket/MLineTypes.h"
#include "stockmarket/StockUnusualEvent.h"

class IStockMLine;
class RGAxis;
class UnusualEventTicker;

// The key of a time of day on the one-day minute axis whose last minute,
// 15:00, is key 0 (13:00 is -120, 11:30 -121, 09:30 -241).
CHARVELLA_EXPORT int MinuteKeyOfTime(int hour, int minute);

// One event's mark: a circle on the minute line and, when its selection
// mode gives it a row that fits, a label box with time and text at the top.
class CHARVELLA_EXPORT UnusualEventItem : public QCPItemTracer {
 public:
  static constexpr int kRowHeight = 36;
  static constexpr int kTopMargin = 12;
  static constexpr int kLabelHeight = 22;

  explicit UnusualEventItem(QCustomPlot* plot);
  void SetSelection(int mode, const std::wstring& selected_time);
  void SetEvent(int position, const StockUnusualEventItem& event);

  int Position() const { return position_; }
  const StockUnusualEventItem& Event() const { return event_; }
  // The label row this mark draws in, or -1 for none.
  int LabelRow() const;
  // The label box as the last draw placed it (empty when none was drawn).
  QRect LabelRect() const { return label_rect_; }
  // The label's line from the circle and its box with the texts; the
  // group's label layer, above every mark, draws them after the circles.
  void DrawConnector(QCPPainter* painter);
  void DrawLabel(QCPPainter* painter);

 protected:
  // The circle only.
  void draw(QCPPainter* painter) override;

 private:
  struct LabelText {
    QRect box;
    QString time, content;
    int time_width = 0;
    int natural = 0;  // the width both texts take
  };
  // Where the label goes, its texts measured with `metrics`; false when
  // the mark has no label.
  bool PlaceLabel(const QFontMetrics& metrics, LabelText* text) const;

  int position_ = 0;
  int mode_ = 0;
  std::wstring selected_time_;
  StockUnusualEventItem event_;
  QRect label_rect_;
};

// The marks of one plot.  Marks are kept in a pool and reused; the plot
// owns and finally deletes them.
class CHARVELLA_EXPORT UnusualEventGroup : public NullLayerable {
 public:
  UnusualEventGroup(QCustomPlot* plot, QCPGraph* graph);
  ~UnusualEventGroup() override;

  void SetEvents(const std::list<StockUnusualEventItem>& events);
  // Mode 0: every fitting row; 1: the four newest; 2 with a time: only that
  // event, in row 0 (without one: as 0).  `apply` passes it to the marks at
  // once, otherwise the next SetEvents does.
  void SetSelection(int mode, const std::wstring& selected_time, bool apply);
  void Clear();

  const std::vector<UnusualEventItem*>& Marks() const { return marks_; }
  int SelectionMode() const { return mode_; }

 private:
  UnusualEventItem* TakeMark();
  void ReturnMark(UnusualEventItem* mark);

  std::vector<UnusualEventItem*> marks_;
  QCustomPlot* plot_;
  QCPGraph* graph_;
  std::mutex pool_mutex_;
  std::list<UnusualEventItem*> pool_;
  // Draws the marks' labels above all marks.
  QPointer<QCPLayerable> labels_;
  int mode_ = 0;
  std::wstring selected_time_;
};

// Where the monitor gets its data; the default is the market data service
// and the server's date (China time).
struct CHARVELLA_EXPORT UnusualEventSources {
  IStockMLine* mline = nullptr;
  IStockUnusualEvent* events = nullptr;
  std::function<int()> today;
  // The last day with a session (yyyymmdd): before today's open, the day
  // before.  Null: the market calendar's.
  std::function<int()> latestTradedDay;
  // Over the frame's services.
  static UnusualEventSources Of(const shell::Services& frame);
};

class CHARVELLA_EXPORT CustomUnusualEventPlot : public CustomPlotBase,
                                                public IUpdate1<std::list<StockUnusualEventItem>>,
                                                public IUpdate1<StockMLineData> {
 public:
  CustomUnusualEventPlot(int mode, const UnusualEventSources& sources, QWidget* parent = nullptr);
  ~CustomUnusualEventPlot() override;

  // The day to show (yyyymmdd): today live, another day once.
  void SetDate(int date);
  // Mode 1: only the event with this time text ("yyyy-MM-dd hh:mm:ss")
  // keeps its label.  Mode 2: nothing.
  void SelectEvent(const QString& time);

  // Service threads: copied and posted to the GUI thread.
  void OnUpdate(const std::list<StockUnusualEventItem>& events) override;
  void OnUpdate(const StockMLineData& data) override;

  int Mode() const { return mode_; }
  int Date() const { return date_; }
  QCPGraph* Graph() const { return graph_; }
  QCPAxis* KeyAxis() const { return key_axis_; }
  UnusualEventGroup* Group() const { return group_; }
  double PreClose() const { return preclose_; }
  const MLineDay& Day() const { return day_; }
  // What the plot paints under its layers (the labels' boxes start from it).
  QBrush BackgroundBrush() const { return mBackgroundBrush; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  IUpdate1<std::list<StockUnusualEventItem>>* EventObserver() { return this; }
  IUpdate1<StockMLineData>* LineObserver() { return this; }
  void Build();
  void DrawDay(const MLineDay& day);
  void ApplyEvents(const std::list<StockUnusualEventItem>& events);
  void ApplyLine(const StockMLineData& data);
  void FetchEvents(int date);
  void Redraw();

  std::wstring symbol_ = L"sh000001";
  int date_ = 0;
  // Today's keyed subscriptions deliver to the plot; a past day never
  // takes them, even when queued before the switch.
  bool live_ = false;
  QCPGraph* graph_ = nullptr;
  QCPAxis* key_axis_ = nullptr;
  QSharedPointer<QCPGraphDataContainer> line_;
  MLineDay day_;
  UnusualEventGroup* group_ = nullptr;
  UnusualEventTicker* ticker_ = nullptr;
  double preclose_ = 0;
  std::vector<RGAxis*> value_axes_;
  int mode_;
  UnusualEventSources sources_;
  QPointer<QObject> guard_;
};
