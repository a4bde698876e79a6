/*
 * Supplies QCustomPlot charts with axes, tick positions, labels and value ranges. An axis gets its
 * ticks and labels from its ticker, and its painter then places the labels, leaving out those that
 * a tag or the pane below would cover. FixTickerBase lists the base value, or the middle of the
 * range, first; the colouring painter relies on that order, so both must be given the same base.
 * KIntegerAxis snaps range changes to whole bars and then tells its observers. The functions near
 * the end turn series and candles into padded ranges for the value axes.
 */
#include "marketviews/charts/ChartAxes.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

#include "common/MarketStatus.h"
#include "marketviews/Format.h"
#include "qtservices/Utils.h"

namespace {

// These two mark values above and below the base: red for a rise, green for a fall.
// CustomAxisPainterPrivate2 uses them the other way round.
const QColor kGrey(204, 204, 204, 255);
const QColor kRise(255, 55, 88);
const QColor kFall(8, 243, 179);
constexpr int kTickStep = 26;
// The price labels' last digit.
constexpr double kLabelStep = 0.01;

// The key of a time hhmm on a one-day minute axis whose 15:00 is key 0.
int DayMinuteKey(int hhmm) { return stock::TradingMinuteSlot(hhmm) - (stock::kTradingMinutes - 1); }

// Carries what QCPAxis keeps in its painter over to a new painter.
void CopyPainterSettings(const QCPAxisPainterPrivate& from, QCPAxisPainterPrivate& to) {
  // Field by field, because these settings live only in the painter: one missing from this list
  // would silently fall back to the new painter's default when painters are swapped. Cached label
  // pictures are not carried over.
  to.type = from.type;
  to.basePen = from.basePen;
  to.lowerEnding = from.lowerEnding;
  to.upperEnding = from.upperEnding;
  to.labelPadding = from.labelPadding;
  to.labelFont = from.labelFont;
  to.labelColor = from.labelColor;
  to.label = from.label;
  to.tickLabelPadding = from.tickLabelPadding;
  to.tickLabelRotation = from.tickLabelRotation;
  to.tickLabelSide = from.tickLabelSide;
  to.substituteExponent = from.substituteExponent;
  to.numberMultiplyCross = from.numberMultiplyCross;
  to.tickLengthIn = from.tickLengthIn;
  to.tickLengthOut = from.tickLengthOut;
  to.subTickLengthIn = from.subTickLengthIn;
  to.subTickLengthOut = from.subTickLengthOut;
  to.tickPen = from.tickPen;
  to.subTickPen = from.subTickPen;
  to.tickLabelFont = from.tickLabelFont;
  to.tickLabelColor = from.tickLabelColor;
  to.axisRect = from.axisRect;
  to.viewportRect = from.viewportRect;
  to.offset = from.offset;
  to.abbreviateDecimalPowers = from.abbreviateDecimalPowers;
  to.reversedEndings = from.reversedEndings;
}

// Pixels of one key on the axis; the number of keys 100 pixels span.
bool KeyStep(QCPAxis* axis, const QCPRange& range, double& d, int& e) {
  // Measured between two keys, so it follows the present zoom. A reversed axis gives a negative
  // width and is refused below, as is a NaN, which also fails the test d > 0.
  d = axis->coordToPixel(range.lower + 1) - axis->coordToPixel(range.lower);
  // A collapsed rect has no key width: no labels rather than a division by 0.
  if (!(d > 0)) return false;
  // At 2 pixels a key this gives 100 / 2 + 1 = 51. The limit below keeps the cast to int from
  // overflowing when keys are extremely narrow.
  const double keys = 100 / d + 1;
  if (keys > 1e9) return false;
  e = static_cast<int>(keys);
  return e >= 0;
}

QString Fixed2(double v) { return QString::number(v, 'f', 2); }

}  // namespace

// --- painters and value axes ---

ValueAxisPainter::ValueAxisPainter(QCustomPlot* plot, ValueAxis* axis) : QCPAxisPainterPrivate(plot), axis_(axis) {}

// The position is a pixel along the axis. A label left out returns before the base call, so it
// does not enlarge size either.
void ValueAxisPainter::placeTickLabel(QCPPainter* painter, double position, int distance, const QString& text,
                                      QSize* size) {
  // Half hidden under a tag or under the next pane's labels, a label reads
  // as another number.
  if (axis_ && !axis_->ShowsLabelAt(position, QFontMetrics(tickLabelFont).height())) return;
  QCPAxisPainterPrivate::placeTickLabel(painter, position, distance, text, size);
}

double ValueAxisPainter::ValueAt(double pixel) const { return axis_ ? axis_->pixelToCoord(pixel) : 0; }

CustomAxisPainterPrivate::CustomAxisPainterPrivate(QCustomPlot* plot, ValueAxis* axis)
    : ValueAxisPainter(plot, axis) {}

void CustomAxisPainterPrivate::draw(QCPPainter* painter) {
  // Numbering restarts with each drawing pass, so index 0 is the first tick the ticker produced.
  index_ = 0;
  // What QCustomPlot's draw clears its own cache for (font, pixel ratio...).
  if (generateLabelParameterHash() != mLabelParameterHash) coloured_.clear();
  QCPAxisPainterPrivate::draw(painter);
}

void CustomAxisPainterPrivate::placeTickLabel(QCPPainter* painter, double position, int distance,
                                              const QString& text, QSize* size) {
  // A label left out still counts, so the base value's stays the first.
  const int index = index_++;
  // Must be set before the base class draws, since it takes the text colour from the painter's
  // current pen.
  const QColor color = TickLabelColor(index, position);
  painter->setPen(QPen(color));
  // QCustomPlot's cache holds only the label being placed: a picture drawn
  // in another colour never comes back for the same text.
  const QString key = QString::number(color.rgba(), 16) + QLatin1Char(' ') + text;
  mLabelCache.clear();
  // The picture moves from the store keyed by colour and text to the cache keyed by text alone,
  // where the base class looks it up, and moves back after placing. take() hands over ownership,
  // so only one of the two holds it at a time. A label that is left out simply makes the round
  // trip.
  if (CachedLabel* label = coloured_.take(key)) mLabelCache.insert(text, label);
  ValueAxisPainter::placeTickLabel(painter, position, distance, text, size);
  if (CachedLabel* label = mLabelCache.take(text)) coloured_.insert(key, label);
}

// The first label is the base's own and stays grey without a comparison, because turning its pixel
// back into a value may land slightly off the base.
QColor CustomAxisPainterPrivate::TickLabelColor(int index, double pixel) {
  if (index == 0) return kGrey;
  const double v = ValueAt(pixel);
  if (v > base_) return kRise;
  if (v < base_) return kFall;
  return kGrey;
}

QColor CustomAxisPainterPrivate2::TickLabelColor(int, double pixel) {
  const double v = ValueAt(pixel);
  if (std::fabs(v - BaseValue()) <= 0.01) return kGrey;
  return v > BaseValue() ? kFall : kRise;
}

// The QCPAxis constructor has already made a plain painter; this swaps it for one that can leave
// labels out.
ValueAxis::ValueAxis(QCPAxisRect* rect, AxisType type) : QCPAxis(rect, type) {
  ReplacePainter(new ValueAxisPainter(rect->parentPlot(), this));
}

// Takes ownership of the painter, which the axis deletes later. The settings must be copied before
// the old painter is deleted. Passing the current painter does nothing, as it would otherwise be
// deleted and kept. The margin was measured with the old painter, so its cached value is dropped.
void ValueAxis::ReplacePainter(QCPAxisPainterPrivate* painter) {
  if (!painter || painter == mAxisPainter) return;
  CopyPainterSettings(*mAxisPainter, *painter);
  delete mAxisPainter;
  mAxisPainter = painter;
  mCachedMarginValid = false;
}

// Without an owner the tag is cleared too, and TagCovers then reports nothing as covered.
void ValueAxis::SetTag(QObject* owner, const AxisTag* tag) {
  tag_owner_ = owner;
  tag_ = owner ? tag : nullptr;
}

// The label is taken as centred on the pixel. At pixel 100 with height 12 it spans 94 to 106: a
// tag from 105 to 120 covers it, while one starting at 106 only touches it and does not.
bool ValueAxis::TagCovers(double pixel, int height) const {
  int top = 0, bottom = 0;
  if (!tag_owner_ || !tag_ || !tag_->TagRows(&top, &bottom)) return false;
  return pixel + height / 2.0 > top && pixel - height / 2.0 < bottom;
}

bool ValueAxis::ShowsLabelAt(double pixel, int height) const {
  return !TagCovers(pixel, height) && !MeetsLowerPane(pixel, height);
}

bool ValueAxis::MeetsLowerPane(double pixel, int height) const {
  if (orientation() != Qt::Vertical || !axisRect()) return false;
  const QRect own = axisRect()->rect();
  // The labels of the pane below stand inside it: only a label within a
  // label's height of this pane's bottom edge can meet one.
  if (pixel <= own.bottom() - height) return false;
  // Only panes that start at or below this bottom edge and share some width with this pane count.
  // Of two labels that would collide, the upper pane's gives way, since the lower pane does not
  // look upwards.
  for (QCPAxisRect* other : parentPlot()->axisRects()) {
    if (other == axisRect() || !other->visible()) continue;
    const QRect r = other->rect();
    if (r.top() < own.bottom() || r.right() < own.left() || r.left() > own.right()) continue;
    for (QCPAxis* axis : other->axes(axisType())) {
      if (!axis->visible() || !axis->tickLabels()) continue;
      for (double tick : axis->tickVector())
        if (std::fabs(axis->coordToPixel(tick) - pixel) < height) return true;
    }
  }
  return false;
}

RGAxis::RGAxis(QCPAxisRect* rect, AxisType type) : ValueAxis(rect, type) {
  SetAxisPainter(new CustomAxisPainterPrivate(rect->parentPlot(), this));
}

void RGAxis::SetAxisPainter(CustomAxisPainterPrivate* painter) { ReplacePainter(painter); }

// Null when the axis has a painter of another kind, which SetBaseValue below allows for.
CustomAxisPainterPrivate* RGAxis::Painter() const { return dynamic_cast<CustomAxisPainterPrivate*>(mAxisPainter); }

// The painter compares against the base to choose colours and the ticker places its first tick on
// it, so both are updated together. Swapping the painter does not carry the base over: a painter
// or ticker installed later has to be given it again.
void RGAxis::SetBaseValue(double value) {
  if (CustomAxisPainterPrivate* painter = Painter()) painter->SetBaseValue(value);
  if (auto* fixed = dynamic_cast<FixTickerBase*>(ticker().data())) fixed->SetBaseValue(value);
}

// --- K-line key axis ---

KIntegerAxis::KIntegerAxis(QCPAxisRect* rect, AxisType type) : QCPAxis(rect, type), settled_(range()) {
  // Connected first, so the clamp runs before any other slot of the axis.
  QObject::connect(this, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                   [this](const QCPRange& raw) { OnRangeChanged(raw); });
}

// Setting the clamped range emits rangeChanged again, and adjusting_ stops that second call from
// clamping once more. settled_ is updated first, so the next change is compared with what is
// really shown. Observers hear only of moves of 0.001 or more, so a drag that snaps back to the
// same bars stays silent.
void KIntegerAxis::OnRangeChanged(const QCPRange& raw) {
  if (adjusting_) return;
  const QCPRange old = settled_;
  const QCPRange clamped = ClampRange(raw, old);
  settled_ = clamped;
  if (clamped != raw) {
    adjusting_ = true;
    QCPAxis::setRange(clamped);
    adjusting_ = false;
  }
  if (std::fabs(clamped.lower - old.lower) >= 0.001 || std::fabs(clamped.upper - old.upper) >= 0.001)
    observers_.Notify([&](RangeObserver* o) { o->OnUpdate(clamped); });
}

void KIntegerAxis::SetRange(double lower, double upper) {
  if ((lower == range().lower && upper == range().upper) || !QCPRange::validRange(lower, upper)) return;
  QCPAxis::setRange(lower, upper);
}

void KIntegerAxis::SetRange(const QCPRange& r) {
  if (!QCPRange::validRange(r)) return;
  QCPAxis::setRange(r);
}

void KIntegerAxis::MoveRange(double diff) { QCPAxis::moveRange(diff); }

// Without valid limits there is nothing to clamp a zoom against, so it is ignored.
void KIntegerAxis::ScaleRange(double factor, double center) {
  if (!QCPRange::validRange(limits_)) return;
  QCPAxis::scaleRange(factor, center);
}

// Bars sit on whole keys and the result ends half a key outside the first and last one. A range
// counts as grown or shrunk only if both ends moved outwards or inwards; otherwise it is a move.
// The first call has no settled range to compare with and is treated as a move.
QCPRange KIntegerAxis::ClampRange(QCPRange r, const QCPRange& old) {
  bool grown = false, shrunk = false;
  if (!first_adjust_) {
    grown = r.lower <= old.lower - 0.001 && r.upper >= old.upper + 0.001;
    shrunk = old.lower <= r.lower - 0.001 && old.upper >= r.upper + 0.001;
  }
  const double raw_upper = r.upper;
  r.upper = std::trunc(r.upper);
  // trunc rounds towards zero, so an upper edge of -5.5 becomes -5 although the last bar in view
  // is -6; the extra step corrects that. An edge of 0.5 gives 0 and needs none.
  if (raw_upper <= 0) r.upper -= 1;
  r.lower = std::trunc(r.lower);

  // A small zoom would vanish in the rounding, so it is made to count for one bar. With limits
  // -100 to 0, growing -20.5..0.5 to -20.9..0.9 truncates to -20..0, becomes -20..1 here, is
  // pushed back to -21..0 below and ends as -21.5..0.5.
  if (std::fabs(r.size() - old.size()) < 1.5) {
    if (grown) {
      r.upper += 1;
    } else if (shrunk) {
      if (old.size() > 2) r.upper -= 1;
      // Shrinking takes the bar off the right end. If that would drop the anchor key, the window
      // keeps its size and is shifted to end on the anchor, so the bar goes from the left instead.
      if (anchor_ != kNoPositionKey && anchor_ > r.upper) {
        const double size = r.size();
        r = QCPRange(anchor_ - size, anchor_);
      }
    }
  }

  // The cap is one key per 8 pixels, 100 keys at 800 pixels, or the size of the limits if that is
  // larger. It applies only when the view reaches the lower limit.
  const int width = axisRect() ? axisRect()->width() / 8 : 0;
  const double d = std::max<double>(width, stock::Round(limits_.size(), 0));

  if (r.contains(limits_.lower)) {
    r = QCPRange(limits_.lower, limits_.lower + r.size());
    if (r.size() > d) r.upper = r.lower + d;
  }
  if (grown || shrunk) {
    if (r.upper > limits_.upper) r = QCPRange(limits_.upper - r.size(), limits_.upper);
  } else {
    // A range moved past the newest bar starts one key before it, so that
    // two bars show; a one-bar window may start on the newest bar itself,
    // or it would never show it.
    const double latest_start = r.size() >= 1 ? limits_.upper - 1 : limits_.upper;
    if (r.lower > latest_start) r = QCPRange(latest_start, latest_start + r.size());
  }
  // Comes last so that the lower limit wins: a window wider than the limits starts at the oldest
  // key and runs past the newest.
  if (limits_.lower > r.lower) r = QCPRange(limits_.lower, limits_.lower + r.size());

  // Half a key on each side leaves room for the whole first and last candle, which are 0.75 of a
  // key wide.
  r.upper = std::trunc(r.upper) + 0.5;
  r.lower = std::trunc(r.lower) - 0.5;
  first_adjust_ = false;
  return r;
}

// --- fixed tickers ---

void FixTickerBase::CreatePixelTicks(const QCPRange& range, int height, QVector<double>& pixels) {
  pixels.clear();
  if (!axis_ || height <= 0) return;
  // Heights here count upwards from the rect's bottom; they are not screen rows. Without a base
  // the first tick is in the middle.
  double p0 = height / 2;
  if (HasBase() && axis_->axisRect()) {
    // Counted from the rect's bottom, as the keys below are.
    p0 = axis_->axisRect()->bottom() - axis_->coordToPixel(base_);
  }
  Q_UNUSED(range);
  pixels.append(p0);
  const double start = std::trunc(p0);
  // Only heights inside the rect after the base's own; a base far outside
  // costs no walk towards it.
  const double up = start < 0 ? std::max(1.0, std::ceil(-start / kTickStep)) : 1;
  const double down = start > height ? std::max(1.0, std::ceil((start - height) / kTickStep)) : 1;
  for (double p = start + up * kTickStep; p <= height; p += kTickStep) pixels.append(p);
  for (double p = start - down * kTickStep; p >= 0; p -= kTickStep) pixels.append(p);
}

// The value that 26 pixels span, rounded to whole cents and at least one: a range of 1 over 200
// pixels gives 0.13, and one of 0.05 gives 0.0065, raised to 0.01. A result of 0 tells generate to
// lay the ticks out by pixels.
double FixTickerBase::ValueStep(const QCPRange& range, int height) const {
  if (height <= 0 || !QCPRange::validRange(range)) return 0;
  const double cents = std::round(kTickStep * range.size() / height / kLabelStep);
  if (!std::isfinite(cents)) return 0;
  return std::max(1.0, cents) * kLabelStep;
}

void FixTickerBase::generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                             QVector<double>* sub_ticks, QVector<QString>* labels) {
  ticks.clear();
  if (sub_ticks) sub_ticks->clear();
  if (labels) labels->clear();
  if (!axis_ || !axis_->axisRect()) return;
  const int h = axis_->axisRect()->height();
  auto add = [&](double value) {
    // The label is made before the tick is appended, so ticks.size() is this tick's own index, 0
    // for the first.
    if (labels) labels->append(Label(ticks.size(), value, range));
    ticks.append(value);
  };
  const double step = ValueStep(range, h);
  if (step > 0) {
    // About every 26 pixels, but a whole number of the labels' last digit
    // apart, from a first tick on that digit: rounded from a step such as
    // 0.015, labels would read 2.49, 2.47, 2.46.
    const double from = HasBase() ? base_ : range.lower + static_cast<double>(h / 2) / h * range.size();
    const double first = std::round(from / kLabelStep) * kLabelStep;
    if (first + step == first) return;  // beyond the precision of a double
    const double slack = step * 1e-6;
    // Added even when the base lies outside the range, because index 0 stands for the base in the
    // labels and in the colouring painter.
    add(first);
    // A guard only: steps are some 17 pixels or more, never one pixel.
    const double up = std::max(1.0, std::ceil((range.lower - first) / step - 1e-9));
    for (double k = up; k - up <= h && first + k * step <= range.upper + slack; ++k) add(first + k * step);
    const double down = std::max(1.0, std::ceil((first - range.upper) / step - 1e-9));
    for (double k = down; k - down <= h && first - k * step >= range.lower - slack; ++k) add(first - k * step);
    return;
  }
  QVector<double> pixels;
  CreatePixelTicks(range, h, pixels);
  if (h <= 0) return;
  // Turns a height back into a value in proportion: 150 pixels up a rect of 300 is the middle of
  // the range.
  for (int i = 0; i < pixels.size(); ++i) add(range.lower + std::trunc(pixels[i]) / h * (range.upper - range.lower));
}

QString TPriceTicker::Label(int index, double value, const QCPRange& range) {
  // The first label shows the base itself, not the tick placed for it. The divisor follows the
  // range's upper end instead of each value, so the labels of one axis share a unit: with an upper
  // end of 250000000, 130000000 reads 1.30.
  double v = stock::Round(index == 0 && HasBase() ? base_ : value, 2);
  if (scale_ != 0) {
    if (range.upper > 100000000)
      v /= 100000000;
    else if (range.upper > 10000)
      v /= 10000;
  }
  return Fixed2(v);
}

QString TPercentTicker::Label(int index, double value, const QCPRange& range) {
  // Percentages are taken from the centre of the range, not from a stored base, so they are right
  // only on a range centred on the base, as ValueRangeAround builds it. On 9 to 11, a value of
  // 10.5 reads 5.00%.
  const double c = (range.lower + range.upper) / 2;
  // A range centred on 0 gives no base to compare with.
  if (index == 0 || c == 0) return QStringLiteral("0.00%");
  return QStringLiteral("%1%2").arg(Fixed2(stock::Round((value - c) * 100 / c, 2)), QStringLiteral("%"));
}

// Ticks climb from the bottom edge, which gets none itself: a height of 80 gives 26, 52 and 78. No
// base comes first here, so Label ignores the index.
void ZeroBaseTicker::CreatePixelTicks(const QCPRange&, int height, QVector<double>& pixels) {
  pixels.clear();
  if (!axis_ || height <= 25) return;
  for (int p = kTickStep; p < height; p += kTickStep) pixels.append(p);
}

QString ZeroBaseTicker::Label(int, double value, const QCPRange& range) {
  double divisor = 1;
  if (range.upper > 100000000)
    divisor = 100000000;
  else if (range.upper > 10000)
    divisor = 10000;
  return Fixed2(stock::Round(value / divisor, 2));
}

// --- time tickers ---

TLineTicker::TLineTicker(stock::ITLineController* controller, QCPAxis* axis)
    : axis_(axis), controller_(controller) {
  // Paired with the Detach in the destructor, so the controller is not left holding a ticker that
  // is gone.
  if (controller_) controller_->Attach(this);
}

TLineTicker::~TLineTicker() {
  if (controller_) controller_->Detach(this);
}

void TLineTicker::generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                           QVector<double>* sub_ticks, QVector<QString>* labels) {
  // Returns before anything is cleared, so the axis keeps its previous ticks when there is no data
  // or hardly any width.
  if (!container_ || !QCPRange::validRange(range) || !axis_ || !axis_->axisRect() ||
      axis_->axisRect()->width() < 20)
    return;
  ticks.clear();
  if (sub_ticks) sub_ticks->clear();
  if (labels) labels->clear();
  std::vector<double> day_ticks;
  std::vector<QString> day_labels;
  container_->GetDayLabels(day_ticks, &day_labels);
  for (std::size_t i = 0; i < day_ticks.size(); ++i) {
    ticks.append(day_ticks[i]);
    // QCPAxis reads labels by tick index, so both lists must stay equally long; a day without a
    // label gets an empty string.
    if (labels) labels->append(i < day_labels.size() ? day_labels[i] : QString());
  }
  double d = 0;
  int e = 0;
  if (!KeyStep(axis_, range, d, e) || d > stock::kTradingMinutes) return;
  auto add = [&](double key, const QString& text) {
    ticks.append(key);
    if (labels) labels->append(text);
  };
  add(0, stock::FormatSessionClock(stock::kAfternoonCloseTime));
  for (const int hhmm : {1400, stock::kMorningCloseTime, 1030}) {
    const int key = DayMinuteKey(hhmm);
    // A time is labelled only if it lies more than about 100 pixels left of the closing label. At
    // 2 pixels a key e is 51, so key -60 is shown and key -40 is not.
    if (-key > e) add(key, stock::FormatSessionClock(hhmm));
  }
}

void UnusualEventTicker::generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                                  QVector<double>* sub_ticks, QVector<QString>* labels) {
  if (!QCPRange::validRange(range) || !axis_) return;
  ticks.clear();
  if (sub_ticks) sub_ticks->clear();
  if (labels) labels->clear();
  double d = 0;
  int e = 0;
  if (!KeyStep(axis_, range, d, e)) return;
  auto add = [&](double key, const QString& text) {
    ticks.append(key);
    if (labels) labels->append(text);
  };
  // Unlike TLineTicker, there are no day labels, and a time outside the visible range gets no
  // tick.
  if (range.contains(0)) add(0, stock::FormatSessionClock(stock::kAfternoonCloseTime));
  for (const int hhmm : {1400, stock::kMorningCloseTime, 1030, stock::kMorningOpenTime}) {
    const int key = DayMinuteKey(hhmm);
    if (-key > e && range.contains(key)) add(key, stock::FormatSessionClock(hhmm));
  }
}

void KLineTicker::generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                           QVector<double>* sub_ticks, QVector<QString>* labels) {
  if (!container_ || !QCPRange::validRange(range) || !axis_ || !axis_->axisRect() ||
      axis_->axisRect()->width() < 20)
    return;
  ticks.clear();
  if (sub_ticks) sub_ticks->clear();
  if (labels) labels->clear();
  double d = 0;
  int e = 0;
  if (!KeyStep(axis_, range, d, e)) return;
  const double lo = stock::Round(range.lower, 0), hi = stock::Round(range.upper, 0);
  int year = 0, month = 0, day = 0;
  bool found = false;
  // Keys at the left edge may have no bar, so up to 101 keys are tried for the first date. Its
  // month counts as already begun and gets no label; if no date turns up, the axis has no ticks.
  for (int i = 0; i <= 100 && !found; ++i) found = container_->GetDate(lo + i, year, month, day);
  if (!found) return;
  int current = month;
  const int step = std::max(e, 1);
  for (double x = lo; x < hi;) {
    int y = 0, m = 0, dd = 0;
    if (!container_->GetDate(x, y, m, dd) || m == current) {
      x += 1;
      continue;
    }
    // A label marks the first bar of a new month, and the search then jumps about 100 pixels so
    // that labels do not overlap. The month it lands in becomes the current one, otherwise a label
    // would appear in the middle of a month.
    current = m;
    ticks.append(x);
    if (labels) labels->append(QStringLiteral("%1/%2").arg(y).arg(m, 2, 10, QLatin1Char('0')));
    x += step;
    if (x < hi && container_->GetDate(x, y, m, dd)) current = m;
  }
  // No month begins in view, so the first date found is shown at the left edge.
  if (ticks.isEmpty()) {
    ticks.append(range.lower);
    if (labels) labels->append(QStringLiteral("%1/%2").arg(year).arg(month));
  }
}

// --- value ranges ---

QCPRange PadRange(const QCPRange& r, double factor) {
  // With a factor of 1.1, 10 to 20 becomes 9.5 to 20.5. A single value has no size to scale and
  // gets a tenth of itself on each side: 50 gives 45 to 55. For a negative value the ends come out
  // swapped, and QCPRange's constructor puts them in order.
  if (QCPRange::validRange(r)) {
    const double c = r.center(), s = r.size();
    return QCPRange(c - s * factor / 2, c + s * factor / 2);
  }
  if (std::fabs(r.lower) < 0.001) return QCPRange(-0.01, 0.01);
  return QCPRange(r.lower - 0.1 * r.lower, r.upper + 0.1 * r.upper);
}

QCPRange PadRangeWithFloor(const QCPRange& r, double factor, int floor) {
  // Padding may reach below a floor the data respects: with floor 0, 0 to 100 is padded to -5..105
  // and returned as 0..105.
  const QCPRange p = PadRange(r, factor);
  return QCPRange(std::max<double>(floor, p.lower), std::max<double>(p.upper, floor));
}

QCPRange ValueRangeAround(double base, const QCPRange& r) {
  // The farther side decides both halves, which keeps the base in the centre. With base 10 and
  // values from 9.8 to 10.5, h is 0.55 and the range 9.45 to 10.55. The minimum of 0.01 covers
  // values all equal to the base.
  const double h = std::max(0.01, 1.1 * std::max(std::fabs(r.upper - base), std::fabs(r.lower - base)));
  return QCPRange(base - h, base + h);
}

void SetEmptyValueAxes(const QList<QCPAxis*>& axes, double base) {
  // With a known base the empty chart spans one percent either side of it. Without one the range
  // is arbitrary, so its labels are hidden until SetValueAxesLabelled turns them on again.
  const bool priced = base > 0;
  const QCPRange range = priced ? QCPRange(base * 0.99, base * 1.01) : QCPRange(-1, 1);
  for (QCPAxis* axis : axes) {
    if (!axis) continue;
    axis->setRange(range);
    axis->setTickLabels(priced);
  }
}

void SetValueAxesLabelled(const QList<QCPAxis*>& axes) {
  for (QCPAxis* axis : axes)
    if (axis) axis->setTickLabels(true);
}

namespace {

bool SeriesUnion(const std::vector<stock::QuotaSeries>& series, const QCPRange& keys, QCPRange& out) {
  bool any = false;
  for (const stock::QuotaSeries& s : series) {
    if (!s.data || s.data->isEmpty()) continue;
    bool found = false;
    const QCPRange r = s.data->valueRange(found, QCP::sdBoth, keys);
    if (!found) continue;
    // The first range found is assigned, not expanded into: out may still be 0 to 0, and expanding
    // that would pull zero into the result. Out is left untouched when the function returns false.
    if (any)
      out.expand(r);
    else
      out = r;
    any = true;
  }
  return any;
}

}  // namespace

QCPRange SeriesValueRange(const std::vector<stock::QuotaSeries>& series, const QCPRange& keys) {
  QCPRange all;
  if (!SeriesUnion(series, keys, all)) return QCPRange(-0.01, 0.01);
  return PadRange(all, 1.1);
}

QCPRange SeriesValueRangeWithFloor(const std::vector<stock::QuotaSeries>& series, const QCPRange& keys,
                                   int floor) {
  QCPRange all;
  // The floor applies only to a range made from data; this default ignores it.
  if (!SeriesUnion(series, keys, all)) return QCPRange(-0.01, 0.01);
  return PadRangeWithFloor(all, 1.1, floor);
}

QCPRange CandleOnlyValueRange(const QSharedPointer<QCPFinancialDataContainer>& candles, const QCPRange& keys) {
  // QCPRange::validRange rejects 0 to 0, so a caller can tell that no candle lies in these keys.
  if (!candles || candles->isEmpty()) return QCPRange(0, 0);
  bool found = false;
  const QCPRange r = candles->valueRange(found, QCP::sdBoth, keys);
  if (!found) return QCPRange(0, 0);
  return PadRange(r, 1.1);
}

QCPRange CandleValueRange(const QSharedPointer<QCPFinancialDataContainer>& candles,
                          const std::vector<stock::QuotaSeries>& series, const QCPRange& keys) {
  QCPRange all;
  // Series without values in these keys count as no series, and the candles alone decide.
  if (series.empty() || !SeriesUnion(series, keys, all)) return CandleOnlyValueRange(candles, keys);
  bool found = false;
  if (candles && !candles->isEmpty()) {
    const QCPRange r = candles->valueRange(found, QCP::sdBoth, keys);
    if (found) all.expand(r);
  }
  return PadRange(all, 1.1);
}

// --- candles and unit axis rects ---

QCPFinancial* CreateCandles(QCPAxis* key_axis, QCPAxis* value_axis) {
  // The constructor registers the plottable with the plot of its axes, which then owns it, so the
  // caller must not delete it.
  auto* candles = new QCPFinancial(key_axis, value_axis);
  candles->setName(QStringLiteral("kline"));
  // The width is in keys, so candles scale with the zoom and a quarter of a key stays free between
  // neighbours. Rising candles are hollow and falling ones filled.
  candles->setWidthType(QCPFinancial::wtPlotCoords);
  candles->setWidth(0.75);
  candles->setChartStyle(QCPFinancial::csCandlestick);
  candles->setTwoColored(true);
  candles->setBrushPositive(Qt::NoBrush);
  candles->setBrushNegative(QBrush(kFall));
  candles->setPenPositive(QPen(kRise));
  candles->setPenNegative(QPen(kFall));
  return candles;
}

void UnitAxisRect::draw(QCPPainter* painter) {
  QCPAxisRect::draw(painter);
  QCPAxis* left = axisCount(QCPAxis::atLeft) > 0 ? axis(QCPAxis::atLeft, 0) : nullptr;
  if (!left) return;
  // The unit follows the upper end of the left axis, the same end by which TPriceTicker and
  // ZeroBaseTicker choose their divisors.
  const QString unit = utils::CalcUnit(left->range().upper);
  if (unit.isEmpty()) return;
  QRect box = rect();
  box.setTop(box.bottom() - 20);
  // Moving the left edge alone would also widen the box, so the width is set afterwards. The box
  // then ends at the rect's left edge, in the margin beside the bottom labels.
  box.setLeft(box.left() - 36);
  box.setWidth(36);
  QPen pen = painter->pen();
  pen.setColor(QColor(204, 204, 204, 255));
  painter->setPen(pen);
  painter->drawText(box, Qt::AlignCenter, unit);
}
