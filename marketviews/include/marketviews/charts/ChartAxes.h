#pragma once
// Chart axes and tickers: value axes whose labels are coloured against the
// previous close, the K-line key axis that keeps whole bars inside the loaded
// ones, the tickers of price, percent, volume, minute time, market monitor
// and K-line months, and the value ranges the panes fit their data to.
#include <QCache>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <vector>

#include <qcustomplot.h>

#include "marketviews/Export.h"
#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"
#include "marketviews/charts/ChartSync.h"

class ValueAxis;

// Something drawn over a value axis around one pixel row, such as the
// current-price tag: the axis leaves out the tick labels it would cover.
class CHARVELLA_EXPORT AxisTag {
 public:
  virtual ~AxisTag() = default;
  // The rows the tag takes now, when it shows.
  virtual bool TagRows(int* top, int* bottom) const = 0;
};

// Draws the axis as QCustomPlot does, leaving out the tick labels its axis
// would not show whole (`ValueAxis::ShowsLabelAt`).
class CHARVELLA_EXPORT ValueAxisPainter : public QCPAxisPainterPrivate {
 public:
  ValueAxisPainter(QCustomPlot* plot, ValueAxis* axis);

 protected:
  void placeTickLabel(QCPPainter* painter, double position, int distance, const QString& text,
                      QSize* size) override;
  double ValueAt(double pixel) const;

 private:
  ValueAxis* axis_;
};

// Each tick label in its own colour: the first (the base value's) grey,
// others red above and green below the base value.  QCustomPlot caches a
// label's picture by its text alone, so ours keep them by text and colour
// and lend each to that cache for the one label.
class CHARVELLA_EXPORT CustomAxisPainterPrivate : public ValueAxisPainter {
 public:
  CustomAxisPainterPrivate(QCustomPlot* plot, ValueAxis* axis);
  void draw(QCPPainter* painter) override;
  void SetBaseValue(double value) { base_ = value; }
  double BaseValue() const { return base_; }
  virtual QColor TickLabelColor(int index, double pixel);

 protected:
  void placeTickLabel(QCPPainter* painter, double position, int distance, const QString& text,
                      QSize* size) override;

 private:
  double base_ = 0;
  int index_ = 0;
  QCache<QString, CachedLabel> coloured_;
};

// The up/down distribution's colours: grey within 0.01 of the base, green
// above and red below it.
class CHARVELLA_EXPORT CustomAxisPainterPrivate2 : public CustomAxisPainterPrivate {
 public:
  using CustomAxisPainterPrivate::CustomAxisPainterPrivate;
  QColor TickLabelColor(int index, double pixel) override;
};

// A chart's value axis whose tick labels read as what they are: a label
// that a tag covers, or one that would print over a label of the pane
// below (the upper pane's gives way, so a small pane keeps its few), is
// left out; ticks and grid stay.
class CHARVELLA_EXPORT ValueAxis : public QCPAxis {
 public:
  ValueAxis(QCPAxisRect* rect, AxisType type);
  // `owner` draws `tag` over this axis; while the owner lives, a tick label
  // the tag would cover is not drawn.
  void SetTag(QObject* owner, const AxisTag* tag);
  // Whether the tag covers a label of `height` centred on row `pixel`.
  bool TagCovers(double pixel, int height) const;
  // Whether a label of `height` centred on `pixel` is drawn.
  bool ShowsLabelAt(double pixel, int height) const;

 protected:
  // Takes ownership; the axis' current settings carry over.
  void ReplacePainter(QCPAxisPainterPrivate* painter);

 private:
  // Whether a label of the pane right below, on this side, lies within
  // `height` of row `pixel`.
  bool MeetsLowerPane(double pixel, int height) const;

  QPointer<QObject> tag_owner_;
  const AxisTag* tag_ = nullptr;
};

class CHARVELLA_EXPORT RGAxis : public ValueAxis {
 public:
  RGAxis(QCPAxisRect* rect, AxisType type);
  // Sets the base of the painter and of a fixed ticker.
  void SetBaseValue(double value);
  // Takes ownership; the axis' current settings carry over.
  void SetAxisPainter(CustomAxisPainterPrivate* painter);
  CustomAxisPainterPrivate* Painter() const;
};

// The K-line key axis.  Every range change, by our setters or by QCustomPlot
// itself (wheel, drag, setRange), is clamped to whole bars inside the loaded
// ones by a slot connected first, before anyone else is told.  Range
// observers attached here hear each settled range once, when an end moved
// by 0.001 or more; QCPAxis::rangeChanged may repeat a clamped range.
class CHARVELLA_EXPORT KIntegerAxis : public QCPAxis {
 public:
  KIntegerAxis(QCPAxisRect* rect, AxisType type);
  void SetKeyLimits(const QCPRange& limits) { limits_ = limits; }
  const QCPRange& KeyLimits() const { return limits_; }
  void SetFirstAdjust(bool first) { first_adjust_ = first; }
  void SetAnchorKey(double key) { anchor_ = key; }
  double AnchorKey() const { return anchor_; }

  void SetRange(double lower, double upper);
  void SetRange(const QCPRange& range);
  void MoveRange(double diff);
  // Nothing while no bars are loaded (the key limits are not a valid range).
  void ScaleRange(double factor, double center);

  void AttachRange(RangeObserver* observer) { observers_.Attach(observer); }
  void DetachRange(RangeObserver* observer) { observers_.Detach(observer); }

  // `range` made whole and kept inside the key limits, given the range
  // before the change.
  QCPRange ClampRange(QCPRange range, const QCPRange& old);

 private:
  void OnRangeChanged(const QCPRange& raw);

  QCPRange limits_{0, 0};
  bool first_adjust_ = true;
  double anchor_ = kNoPositionKey;
  QCPRange settled_;
  bool adjusting_ = false;
  ChartSubject<RangeObserver> observers_;
};

// Ticks about every 26 pixels from the base value (or the middle), a whole
// number of the labels' last digit apart; `CreatePixelTicks` places them
// where `ValueStep` gives none.
class CHARVELLA_EXPORT FixTickerBase : public QCPAxisTicker {
 public:
  explicit FixTickerBase(QCPAxis* axis) : axis_(axis) {}
  void SetBaseValue(double value) { base_ = value; }
  double BaseValue() const { return base_; }
  void generate(const QCPRange& range, const QLocale& locale, QChar format, int precision,
                QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* labels) override;
  // Pixel heights from the rect's bottom; the base value's first.
  virtual void CreatePixelTicks(const QCPRange& range, int height, QVector<double>& pixels);
  // The value between two ticks, which labels of two decimals show exactly:
  // the value of 26 pixels made a whole number of 0.01.  0 places the ticks
  // by `CreatePixelTicks` instead.
  virtual double ValueStep(const QCPRange& range, int height) const;

 protected:
  virtual QString Label(int index, double value, const QCPRange& range) = 0;
  bool HasBase() const { return base_ != -1.0; }

  QPointer<QCPAxis> axis_;
  double base_ = -1.0;
};

class CHARVELLA_EXPORT TPriceTicker : public FixTickerBase {
 public:
  TPriceTicker(QCPAxis* axis, int scale) : FixTickerBase(axis), scale_(scale) {}
  // Scaled labels are not in the values' own units: ticks by pixels.
  double ValueStep(const QCPRange& range, int height) const override {
    return scale_ ? 0 : FixTickerBase::ValueStep(range, height);
  }

 protected:
  QString Label(int index, double value, const QCPRange& range) override;

 private:
  int scale_;
};

class CHARVELLA_EXPORT TPercentTicker : public FixTickerBase {
 public:
  using FixTickerBase::FixTickerBase;

 protected:
  QString Label(int index, double value, const QCPRange& range) override;
};

// Volume: ticks every 26 pixels from the bottom, labels in 万 or 亿 units.
class CHARVELLA_EXPORT ZeroBaseTicker : public TPriceTicker {
 public:
  explicit ZeroBaseTicker(QCPAxis* axis) : TPriceTicker(axis, 0) {}
  void CreatePixelTicks(const QCPRange& range, int height, QVector<double>& pixels) override;
  double ValueStep(const QCPRange&, int) const override { return 0; }

 protected:
  QString Label(int index, double value, const QCPRange& range) override;
};

// Minute-line time axis: day labels, and the session times of the newest day.
class CHARVELLA_EXPORT TLineTicker : public QCPAxisTicker, public stock::ITimeLineObserve {
 public:
  // Attaches to the controller, which must outlive the ticker.
  TLineTicker(stock::ITLineController* controller, QCPAxis* axis);
  ~TLineTicker() override;
  void OnUpdate(stock::TLineDataContainer* container) override { container_ = container; }
  void generate(const QCPRange& range, const QLocale& locale, QChar format, int precision,
                QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* labels) override;

 private:
  QPointer<QCPAxis> axis_;
  stock::TLineDataContainer* container_ = nullptr;
  stock::ITLineController* controller_;
};

// The market monitor's one day, keys -241..0.
class CHARVELLA_EXPORT UnusualEventTicker : public QCPAxisTicker {
 public:
  explicit UnusualEventTicker(QCPAxis* axis) : axis_(axis) {}
  void generate(const QCPRange& range, const QLocale& locale, QChar format, int precision,
                QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* labels) override;

 private:
  QPointer<QCPAxis> axis_;
};

// K-line date axis: a label where the month changes, at least 100 px apart.
class CHARVELLA_EXPORT KLineTicker : public QCPAxisTicker, public stock::IKLineObserve {
 public:
  explicit KLineTicker(QCPAxis* axis) : axis_(axis) {}
  void OnUpdate(stock::KLineDataContainer* container) override { container_ = container; }
  void generate(const QCPRange& range, const QLocale& locale, QChar format, int precision,
                QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* labels) override;

 private:
  QPointer<QCPAxis> axis_;
  stock::KLineDataContainer* container_ = nullptr;
};

// Value ranges; "padded" means scaled about the centre by the factor.
CHARVELLA_EXPORT QCPRange PadRange(const QCPRange& range, double factor);
CHARVELLA_EXPORT QCPRange PadRangeWithFloor(const QCPRange& range, double factor, int floor);
// Symmetric about `base`, 10% beyond the farther end, at least +-0.01.
CHARVELLA_EXPORT QCPRange ValueRangeAround(double base, const QCPRange& range);
// The value axes of a chart without data: 1% either side of its own price
// `base` with their labels, or, without a price (0), unlabelled, so a chart
// never keeps the scale of the symbol or day it showed before.
CHARVELLA_EXPORT void SetEmptyValueAxes(const QList<QCPAxis*>& axes, double base);
// Labels back on the value axes once data is drawn.
CHARVELLA_EXPORT void SetValueAxesLabelled(const QList<QCPAxis*>& axes);
CHARVELLA_EXPORT QCPRange SeriesValueRange(const std::vector<stock::QuotaSeries>& series, const QCPRange& keys);
CHARVELLA_EXPORT QCPRange SeriesValueRangeWithFloor(const std::vector<stock::QuotaSeries>& series,
                                                    const QCPRange& keys, int floor);
CHARVELLA_EXPORT QCPRange CandleValueRange(const QSharedPointer<QCPFinancialDataContainer>& candles,
                                           const std::vector<stock::QuotaSeries>& series, const QCPRange& keys);
CHARVELLA_EXPORT QCPRange CandleOnlyValueRange(const QSharedPointer<QCPFinancialDataContainer>& candles,
                                               const QCPRange& keys);

// The candlesticks of a K-line plot ("kline"): rising and flat hollow red,
// falling solid green, 0.75 key wide; shares the container's candles.
CHARVELLA_EXPORT QCPFinancial* CreateCandles(QCPAxis* key_axis, QCPAxis* value_axis);

// An indicator pane's axis rect: writes the unit word of its left axis
// ("万", "亿") in the 36 pixels left of its bottom corner.
class CHARVELLA_EXPORT UnitAxisRect : public QCPAxisRect {
 public:
  explicit UnitAxisRect(QCustomPlot* plot, bool setup_default_axes = false)
      : QCPAxisRect(plot, setup_default_axes) {}

 protected:
  void draw(QCPPainter* painter) override;
};
