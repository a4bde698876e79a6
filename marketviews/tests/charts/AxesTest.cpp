/*
 * Checks how the chart axes choose ticks, labels, colours and visible ranges, and how candles and
 * unit words are painted. A pane helper sizes a plot around its fixed margins, installs the
 * tickers under test, sets the range and shows the widget; the test then reads the axis' tick and
 * label vectors or samples pixels of a grab. Expected values depend on that pixel geometry, so a
 * change to the margins or the widget size shifts them. On time and K-line axes the newest entry
 * has key 0 and older ones count down from it. Fake controllers supply the data and must outlive
 * the tickers attached to them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "ChartHosts.h"

namespace {

using namespace charttest;

// Takes floor rather than a truncated value so that negative keys work: -119.5 floors to -120 and
// leaves 0.5. The tolerance absorbs rounding from range arithmetic.
bool OnHalfKey(double x) { return std::fabs(x - std::floor(x) - 0.5) < 1e-9; }

// Labels run parallel to tickVector(), so they come in the ticker's generation order and not
// necessarily in ascending price.
QStringList Labels(QCPAxis* axis) { return QStringList(axis->tickVectorLabels().toList()); }

// A price pane `height` pixels high below `top`, prices [9.5, 10.5], base 10
// (or `base`): price ticker left, percent ticker right.
struct PricePane {
  // The parent, K controller and T controller are null, which gives the plot a plain bottom axis
  // and a plain item layer. The widget is `height` plus the top and the 20 pixel bottom margin, so
  // the price rect itself is exactly `height` pixels high.
  explicit PricePane(int height, int top = 0, double base = 10) : plot(nullptr, nullptr, nullptr, top) {
    plot.resize(540, top + height + 20);
    plot.left->setTicker(QSharedPointer<QCPAxisTicker>(new TPriceTicker(plot.left, 0)));
    plot.right->setTicker(QSharedPointer<QCPAxisTicker>(new TPercentTicker(plot.right)));
    plot.left->SetBaseValue(base);
    plot.right->SetBaseValue(base);
    plot.left->setRange(9.5, 10.5);
    plot.right->setRange(9.5, 10.5);
    ShowAndSettle(&plot);
    // Grab replots before it takes the picture, so both the tick vectors and the image reflect the
    // settled geometry. A test that changes the axis afterwards has to grab again.
    image = Grab(&plot);
  }
  TestPlot plot;
  QImage image;
};

TEST(PriceAxisTest, TicksEvery26PixelsFromThePreviousClose) {
  // The base mid-rect at the widget's top, and a rect lower in the widget.
  for (int top : {0, 40}) {
    PricePane pane(260, top);
    const QVector<double> ticks = pane.plot.left->tickVector();
    // Distances from the bottom of the rect in generation order: the base first, then upwards to
    // the top, then downwards from the base. A price span of 1 on 260 pixels makes 26 pixels worth
    // 0.1, so 130 gives 9.5 + 0.5 = 10, the base, and 156 gives 10.1.
    const double pixels[] = {130, 156, 182, 208, 234, 260, 104, 78, 52, 26, 0};
    ASSERT_EQ(ticks.size(), 11) << top;
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(ticks[i], 9.5 + pixels[i] / 260, 1e-9) << top << " " << i;
    EXPECT_EQ(Labels(pane.plot.left).mid(0, 3), (QStringList{"10.00", "10.10", "10.20"}));
    EXPECT_EQ(Labels(pane.plot.left).last(), "9.50");
  }
}

TEST(PriceAxisTest, BaseOffCentreInALowerRectStillTicksAtTheBase) {
  PricePane pane(260, 40, 9.75);
  const QVector<double> ticks = pane.plot.left->tickVector();
  ASSERT_GE(ticks.size(), 2);
  // The first tick may miss the base by half a pixel, which is 0.5 / 260 in price, because a base
  // off the centre need not fall on a whole pixel.
  EXPECT_NEAR(ticks[0], 9.75, 0.5 / 260 + 1e-9);
  EXPECT_NEAR(ticks[1] - ticks[0], 0.1, 1e-9);
  EXPECT_EQ(Labels(pane.plot.left).first(), "9.75");
  for (double t : ticks) EXPECT_TRUE(t >= 9.5 - 1e-9 && t <= 10.5 + 1e-9) << t;
}

TEST(PriceAxisTest, LabelsGreyAtBaseRedAboveGreenBelow) {
  // The top margin of 40 leaves room for the label at 10.5, which is centred on the upper edge of
  // the rect; with no margin half of it would lie outside the widget.
  PricePane pane(260, 40);
  KeepGrab(pane.image, QStringLiteral("price-axis"));
  const struct {
    double value;
    Hue hue;
  } cases[] = {{10.0, Hue::kGrey}, {10.3, Hue::kRed}, {10.5, Hue::kRed}, {9.7, Hue::kGreen}, {9.5, Hue::kGreen}};
  for (const auto& c : cases) {
    const int y = static_cast<int>(pane.plot.left->coordToPixel(c.value));
    // The box is 11 pixels high around the tick and 68 wide, so it stops short of the rect, which
    // spans x from 70 to 470. Axis line and plot contents therefore do not count as text. The
    // right-hand box starts at 472 for the same reason.
    EXPECT_EQ(TextHue(pane.image, QRect(0, y - 5, 68, 11)), c.hue) << "left " << c.value;
    EXPECT_EQ(TextHue(pane.image, QRect(472, y - 5, 68, 11)), c.hue) << "right " << c.value;
  }
}

TEST(PriceAxisTest, DistributionPainterGreenAboveRedBelowGreyNearTheBase) {
  PricePane pane(260);
  auto* painter = new CustomAxisPainterPrivate2(&pane.plot, pane.plot.left);
  pane.plot.left->SetAxisPainter(painter);
  pane.plot.left->SetBaseValue(10);
  EXPECT_EQ(pane.plot.left->Painter(), painter);
  // The painter picks a colour from a pixel position, not a price, hence the conversion. On this
  // scale 10.005 lies 1.3 pixels from the base, near enough for grey, while 10.3 lies 78 pixels
  // above it.
  auto at = [&](double v) { return painter->TickLabelColor(0, pane.plot.left->coordToPixel(v)); };
  EXPECT_EQ(at(10.005), QColor(204, 204, 204));
  EXPECT_EQ(at(10.3), QColor(8, 243, 179));
  EXPECT_EQ(at(9.7), QColor(255, 55, 88));
  // The axis keeps its look with the new painter.
  const QImage image = Grab(&pane.plot);
  // pane.image was taken with the former painter, so the colour is sampled from the fresh grab.
  const int y = static_cast<int>(pane.plot.left->coordToPixel(10.3));
  EXPECT_EQ(TextHue(image, QRect(0, y - 5, 68, 11)), Hue::kGreen);
}

TEST(PercentAxisTest, ChangeFromTheCentre) {
  PricePane pane(260);
  const QStringList labels = Labels(pane.plot.right);
  const QVector<double> ticks = pane.plot.right->tickVector();
  ASSERT_EQ(labels.size(), ticks.size());
  EXPECT_EQ(labels.first(), "0.00%");
  // Ticks are not sorted, so the upper end is searched for by value. The centre of [9.5, 10.5] is
  // 10, and 10.5 is 5% above it.
  for (int i = 0; i < ticks.size(); ++i)
    if (std::fabs(ticks[i] - 10.5) < 1e-9) {
      EXPECT_EQ(labels[i], "5.00%");
    }
  EXPECT_TRUE(labels.contains("-5.00%"));

  // Centred on 0 there is nothing to compare with.
  TPercentTicker ticker(pane.plot.right);
  // Calls the ticker directly with a range symmetric about 0. Its centre would be the divisor of
  // the percentage, so each label has to fall back to 0.00%.
  QVector<double> t;
  QVector<QString> l;
  ticker.generate(QCPRange(-1, 1), QLocale(), 'f', 2, t, nullptr, &l);
  ASSERT_FALSE(l.isEmpty());
  for (const QString& s : l) EXPECT_EQ(s, "0.00%");
}

// The using-declarations make Label public here and inherit the constructors, so labels can be
// tested without laying out a plot.
struct VolumeProbe : ZeroBaseTicker {
  using ZeroBaseTicker::Label;
  using ZeroBaseTicker::ZeroBaseTicker;
};

TEST(VolumeAxisTest, LabelsInUnitsOfTheUpperEnd) {
  // Label works without an axis. The range's upper end picks the divisor for the whole scale:
  // 120000 under 350000 is shown in units of 10000 as 12.00, 50000000 under 200000000 in units of
  // 100000000 as 0.50, and below 10000 the value stays as it is.
  VolumeProbe probe(nullptr);
  EXPECT_EQ(probe.Label(1, 120000, QCPRange(0, 350000)), "12.00");
  EXPECT_EQ(probe.Label(1, 50000000, QCPRange(0, 200000000)), "0.50");
  EXPECT_EQ(probe.Label(1, 5000, QCPRange(0, 9000)), "5000.00");
}

TEST(VolumeAxisTest, TicksFromTheBottomOnlyAbove25Pixels) {
  const struct {
    int height;
    int ticks;
  } cases[] = {{0, 0}, {25, 0}, {26, 0}, {53, 2}, {100, 3}};
  for (const auto& c : cases) {
    TestPlot plot(nullptr, nullptr, nullptr);
    plot.resize(540, c.height + 20);
    plot.left->setTicker(QSharedPointer<QCPAxisTicker>(new ZeroBaseTicker(plot.left)));
    plot.left->setRange(0, 350000);
    ShowAndSettle(&plot);
    // QCustomPlot generates ticks before the layout step of the same replot, so a ticker that
    // depends on pixel height needs another replot once the rect has its final size.
    plot.replot();
    EXPECT_EQ(plot.left->tickVector().size(), c.ticks) << c.height;
  }
}

TEST(PriceAxisTest, CollapsedRectHasNoTicks) {
  TestPlot plot(nullptr, nullptr, nullptr);
  plot.resize(540, 20);  // the rect is 0 pixels high
  plot.left->setTicker(QSharedPointer<QCPAxisTicker>(new TPriceTicker(plot.left, 0)));
  plot.left->SetBaseValue(10);
  plot.left->setRange(9.5, 10.5);
  ShowAndSettle(&plot);
  plot.replot();
  EXPECT_TRUE(plot.left->tickVector().isEmpty());
}

// The bottom axis of a plot whose rect is `width` wide, over [lower, upper].
struct TimePane {
  // The side margins take 70 pixels each, hence the 140. The ticker is not set here, so each test
  // installs its own and calls Replot() before reading Ticks().
  TimePane(int width, QCPRange range) : plot(nullptr, nullptr, nullptr) {
    plot.resize(width + 140, 200);
    plot.xAxis->setRange(range);
    ShowAndSettle(&plot);
  }
  void Replot() { plot.replot(); }
  // Keyed by tick position so that a test can ask for one minute, or check that it has no tick,
  // without relying on generation order.
  QMap<double, QString> Ticks() const {
    QMap<double, QString> out;
    for (int i = 0; i < plot.xAxis->tickVector().size(); ++i)
      out.insert(plot.xAxis->tickVector()[i], plot.xAxis->tickVectorLabels().value(i));
    return out;
  }
  TestPlot plot;
};

TEST(TimeAxisTest, OneDayOn400PixelsDropsTheLabelTooNearTheClose) {
  // Declared before the pane so that it is destroyed after it; a ticker still held by the axis
  // could otherwise outlive its controller.
  FakeTController controller;
  // The day has 242 minutes, 121 in each session, with keys -241 to 0. So 9:30 is -241, 10:30 is
  // -181, 11:30 is -121, 13:00 is -120 and 14:00 is -60.
  controller.container.Update({MinuteDay(20240517)});
  TimePane pane(400, QCPRange(-241.5, 0.5));
  {
    // The ticker registers itself with the controller on construction, and the axis' shared
    // pointer then owns it.
    auto* ticker = new TLineTicker(&controller, pane.plot.xAxis);
    EXPECT_EQ(controller.Observers(), 1u);
    pane.plot.xAxis->setTicker(QSharedPointer<QCPAxisTicker>(ticker));
    pane.Replot();
    const QMap<double, QString> ticks = pane.Ticks();
    EXPECT_EQ(ticks.value(0), "15:00");
    EXPECT_EQ(ticks.value(-121), "11:30 / 13:00");
    EXPECT_EQ(ticks.value(-181), "10:30");
    // 14:00 is 60 keys from the close. With 242 keys on 400 pixels that is about 99 pixels, and
    // the close keeps its label instead.
    EXPECT_FALSE(ticks.contains(-60));
    EXPECT_EQ(ticks.value(-241), "05/17");
    // Replacing the ticker releases the last shared reference and destroys the old one, which must
    // detach from the controller. The raw pointer is dangling from here on.
    pane.plot.xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
  }
  EXPECT_EQ(controller.Observers(), 0u);  // the ticker left with the axis
}

TEST(TimeAxisTest, MonitorAxisShowsTheOpening) {
  TimePane pane(400, QCPRange(-241.5, 0.5));
  pane.plot.xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new UnusualEventTicker(pane.plot.xAxis)));
  pane.Replot();
  const QMap<double, QString> ticks = pane.Ticks();
  // This ticker has no controller and so no date to show; the first key gets the opening time
  // where the one-day axis shows the day.
  EXPECT_EQ(ticks.value(-241), "9:30");
  EXPECT_EQ(ticks.value(0), "15:00");
  EXPECT_FALSE(ticks.contains(-60));

  // No width: no key step, no labels (and no division by it).
  TimePane flat(0, QCPRange(-241.5, 0.5));
  flat.plot.xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new UnusualEventTicker(flat.plot.xAxis)));
  flat.Replot();
  EXPECT_TRUE(flat.plot.xAxis->tickVector().isEmpty());
}

// A K-line pane 400 px wide over `bars` daily bars from `first`.
struct KLinePane {
  // The controller is filled before the ticker attaches, because Attach hands the container over
  // at once. Bar keys run from 1 - bars to 0. The limits are set before the range, since SetRange
  // fits its argument to them.
  KLinePane(int bars, QDate first) : plot(nullptr, &controller, nullptr) {
    controller.Fill(bars, first);
    plot.resize(540, 200);
    ticker = new KLineTicker(plot.key_axis);
    plot.key_axis->setTicker(QSharedPointer<QCPAxisTicker>(ticker));
    controller.Attach(ticker);
    plot.key_axis->SetKeyLimits(QCPRange(1 - bars, 0));
    plot.key_axis->SetRange(0.5 - bars, 0.5);
    ShowAndSettle(&plot);
    plot.replot();
  }
  // Runs before the members are destroyed, so ticker and controller are both still alive. The axis
  // owns the ticker; this pointer only serves to detach it.
  ~KLinePane() { controller.Detach(ticker); }
  FakeKController controller;
  TestPlot plot;
  KLineTicker* ticker;
};

TEST(KLineAxisTest, OneMonthGetsOneLabelAtTheLowerEnd) {
  KLinePane pane(20, QDate(2016, 3, 1));
  // Twenty days from 1 March never cross a month boundary, so there is no change to label. The
  // fallback sits on the range's lower end, 0.5 - 20 = -19.5, and its month has no leading zero,
  // unlike the labels at month changes.
  EXPECT_EQ(pane.plot.key_axis->tickVector(), (QVector<double>{-19.5}));
  EXPECT_EQ(Labels(pane.plot.key_axis), (QStringList{"2016/3"}));
}

TEST(KLineAxisTest, MonthChangesLabelledAtLeast100PixelsApart) {
  // 150 bars on 400 pixels are about 2.7 pixels each, so even a 31-day month spans only about 83
  // pixels. Neighbouring months cannot both be labelled under the 100 pixel rule.
  KLinePane pane(150, QDate(2016, 1, 1));
  const QVector<double> ticks = pane.plot.key_axis->tickVector();
  const QStringList labels = Labels(pane.plot.key_axis);
  ASSERT_GE(ticks.size(), 2);
  EXPECT_EQ(labels.first(), "2016/02");
  for (int i = 0; i < ticks.size(); ++i) {
    EXPECT_TRUE(QRegularExpression("^2016/0[2-5]$").match(labels[i]).hasMatch()) << labels[i].toStdString();
    int y = 0, m = 0, d = 0;
    ASSERT_TRUE(pane.controller.container.GetDate(ticks[i], y, m, d));
    EXPECT_EQ(d, 1);  // a month's first bar
    if (i > 0) {
      EXPECT_GE(pane.plot.key_axis->coordToPixel(ticks[i]) - pane.plot.key_axis->coordToPixel(ticks[i - 1]), 100);
    }
  }
}

TEST(ValueRangeTest, Rules) {
  // ValueRangeAround takes the larger distance from the centre, 0.3, times 1.1, giving 10 ± 0.33.
  // PadRange scales the width about the middle: [2, 4] becomes 3 ± 1.1. A range without width gets
  // 10% of its value on each side, or 0.01 at zero. The floor applies after padding: [-1, 4] pads
  // to [-1.25, 4.25] and is cut to [0, 4.25], and a range wholly below the floor collapses onto
  // it.
  const struct {
    QCPRange got;
    QCPRange want;
  } cases[] = {
      {ValueRangeAround(10.0, QCPRange(9.8, 10.3)), QCPRange(9.67, 10.33)},
      {ValueRangeAround(10.0, QCPRange(10.0, 10.0)), QCPRange(9.99, 10.01)},
      {PadRange(QCPRange(2, 4), 1.1), QCPRange(1.9, 4.1)},
      {PadRange(QCPRange(0, 0), 1.1), QCPRange(-0.01, 0.01)},
      {PadRange(QCPRange(5, 5), 1.1), QCPRange(4.5, 5.5)},
      {PadRangeWithFloor(QCPRange(-1, 4), 1.1, 0), QCPRange(0, 4.25)},
      {PadRangeWithFloor(QCPRange(-4, -2), 1.1, 0), QCPRange(0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.got.lower, c.want.lower, 1e-9) << c.want.lower;
    EXPECT_NEAR(c.got.upper, c.want.upper, 1e-9) << c.want.upper;
  }
}

TEST(ValueRangeTest, SeriesAndCandlesWithinTheKeys) {
  auto series_of = [](std::initializer_list<std::pair<double, double>> points) {
    stock::QuotaSeries s;
    s.name = "line";
    s.data.reset(new QCPGraphDataContainer);
    for (const auto& p : points) s.data->add(QCPGraphData(p.first, p.second));
    return s;
  };
  // The point at key 0 lies outside the keys, so its 100 must not widen the result. A series whose
  // data pointer is null has to be skipped.
  std::vector<stock::QuotaSeries> series{series_of({{-2, 1}, {-1, 3}, {0, 100}}), series_of({{-2, 2}}),
                                         stock::QuotaSeries{"empty", nullptr}};
  const QCPRange keys(-2.5, -0.5);
  QCPRange r = SeriesValueRange(series, keys);  // [1, 3] padded
  EXPECT_NEAR(r.lower, 0.9, 1e-9);
  EXPECT_NEAR(r.upper, 3.1, 1e-9);
  r = SeriesValueRangeWithFloor(series, keys, 2);
  EXPECT_NEAR(r.lower, 2, 1e-9);
  EXPECT_EQ(SeriesValueRange({}, keys), QCPRange(-0.01, 0.01));

  QSharedPointer<QCPFinancialDataContainer> candles(new QCPFinancialDataContainer);
  // Without candles the range is exactly zero, while the series version returns ±0.01.
  EXPECT_EQ(CandleOnlyValueRange(candles, keys), QCPRange(0, 0));
  candles->add(QCPFinancialData(-2, 10, 12, 8, 11));
  candles->add(QCPFinancialData(0, 50, 60, 40, 55));  // outside the keys
  r = CandleOnlyValueRange(candles, keys);  // [8, 12] padded
  EXPECT_NEAR(r.lower, 7.8, 1e-9);
  EXPECT_NEAR(r.upper, 12.2, 1e-9);
  // The raw ranges are united first and padded once: [1, 12] has width 11, which becomes 12.1
  // around 6.5. Uniting already padded ranges would give a wider result.
  r = CandleValueRange(candles, series, keys);  // [1, 12] padded
  EXPECT_NEAR(r.lower, 0.45, 1e-9);
  EXPECT_NEAR(r.upper, 12.55, 1e-9);
  EXPECT_EQ(CandleValueRange(candles, {}, keys), CandleOnlyValueRange(candles, keys));
}

// Every route a range change can take ends on half keys inside the bars,
// and the range observers see no other range.
TEST(KIntegerAxisTest, EveryRouteEndsOnWholeBarsInsideTheLoadedOnes) {
  FakeKController controller;
  controller.Fill(360);
  TestPlot plot(nullptr, &controller, nullptr);
  plot.resize(540, 200);
  KIntegerAxis* axis = plot.key_axis;
  axis->SetKeyLimits(QCPRange(-359, 0));
  axis->SetRange(-119.5, 0.5);
  plot.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot.rect->setRangeDrag(Qt::Horizontal);
  plot.rect->setRangeZoom(Qt::Horizontal);
  // Only the key axis is registered, so drag and wheel leave the value axes alone.
  plot.rect->setRangeDragAxes(axis, nullptr);
  plot.rect->setRangeZoomAxes(axis, nullptr);
  ShowAndSettle(&plot);
  RangeRecorder seen;
  axis->AttachRange(&seen);
  // Slots on QCustomPlot's own signal, connected after the axis' clamp.
  std::vector<QCPRange> signalled;
  // Direct slots run in connection order and QCPAxis passes its own range by reference, so these
  // slots read what the clamp has left there.
  QObject::connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
                   [&](const QCPRange& r) { signalled.push_back(r); });
  QObject::connect(axis, qOverload<const QCPRange&, const QCPRange&>(&QCPAxis::rangeChanged),
                   [&](const QCPRange& r, const QCPRange&) { signalled.push_back(r); });

  // The centre of the price rect, which covers x from 70 to 470 and y from 0 to 180, so the mouse
  // events land on it and not on a margin.
  const QPoint mid(270, 90);
  const struct {
    const char* route;
    std::function<void()> change;
  } routes[] = {
      {"setter", [&] { axis->SetRange(-80.3, -10.2); }},
      {"raw setRange", [&] { axis->setRange(-50.7, 3.3); }},
      {"move", [&] { axis->MoveRange(-7.25); }},
      {"scale", [&] { axis->ScaleRange(0.5, -30); }},
      {"wheel",
       [&] {
         // An angle delta of 120 is one notch of an ordinary wheel.
         QWheelEvent wheel(mid, plot.mapToGlobal(mid), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(&plot, &wheel);
       }},
      {"drag",
       [&] {
         QMouseEvent press(QEvent::MouseButtonPress, mid, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&plot, &press);
         QMouseEvent move(QEvent::MouseMove, mid - QPoint(63, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&plot, &move);
         QMouseEvent release(QEvent::MouseButtonRelease, mid - QPoint(63, 0), Qt::LeftButton, Qt::NoButton,
                             Qt::NoModifier);
         QApplication::sendEvent(&plot, &release);
       }},
  };
  // The routes build on one another: each starts from the range the previous one left. Reordering
  // them or changing a value can turn a later route into a no-op, which the comparison with
  // `before` catches.
  for (const auto& r : routes) {
    const QCPRange before = axis->range();
    seen.ranges.clear();
    r.change();
    const QCPRange after = axis->range();
    EXPECT_NE(after, before) << r.route;
    EXPECT_TRUE(OnHalfKey(after.lower) && OnHalfKey(after.upper)) << r.route << " " << after.lower << " " << after.upper;
    EXPECT_GE(after.lower, -359.5) << r.route;
    // A lower end of at most -1.5 keeps at least the bars -1 and 0 in view; -359.5 is the outer
    // edge of the oldest bar.
    EXPECT_LE(after.lower, -1.5) << r.route;
    ASSERT_FALSE(seen.ranges.empty()) << r.route;
    // Range observers may be called more than once but only with the final range. The Qt signals
    // are held only to half keys.
    for (const QCPRange& s : seen.ranges) EXPECT_EQ(s, after) << r.route;
    for (const QCPRange& s : signalled) EXPECT_TRUE(OnHalfKey(s.lower) && OnHalfKey(s.upper)) << r.route;
    signalled.clear();
  }
  // The recorder is declared after the plot and so destroyed before it; detaching keeps the axis
  // from holding a dangling observer.
  axis->DetachRange(&seen);
}

TEST(KIntegerAxisTest, RangeMovedPastTheNewestBarComesBack) {
  FakeKController controller;
  TestPlot plot(nullptr, &controller, nullptr);
  plot.resize(540, 200);
  ShowAndSettle(&plot);
  KIntegerAxis* axis = plot.key_axis;
  const QCPRange at_start = axis->range();
  axis->ScaleRange(0.5, 0);  // no bars loaded: scaling does nothing
  EXPECT_EQ(axis->range(), at_start);

  axis->SetKeyLimits(QCPRange(-359, 0));
  axis->SetRange(-119.5, 0.5);
  EXPECT_EQ(axis->range(), QCPRange(-119.5, 0.5));
  // The unclamped result would be [80.5, 200.5], far past the newest bar at 0.
  axis->MoveRange(200);
  EXPECT_EQ(axis->range().lower, -1.5);
  // A one-bar window may show the newest bar alone; moved past it, it
  // comes back with the newest bar in view.
  axis->SetRange(-20.5, -19.5);
  axis->SetRange(-0.5, 0.5);
  EXPECT_EQ(axis->range(), QCPRange(-0.5, 0.5));
  axis->SetRange(-20.5, -19.5);
  // Shifts the window to [4.5, 5.5] before the clamp brings it back.
  axis->MoveRange(25);
  EXPECT_TRUE(axis->range().contains(0));
  axis->SetRange(-1000, -900);  // left of the oldest bar
  EXPECT_EQ(axis->range().lower, -359.5);
}

TEST(UnitAxisRectTest, UnitWordFromTenThousand) {
  const struct {
    double upper;
    bool word;
  } cases[] = {{9999.5, false}, {10000, true}, {100000000, true}, {-5, false}};
  QImage words[2];
  for (const auto& c : cases) {
    CustomPlotBase plot;
    plot.resize(300, 200);
    auto* rect = new UnitAxisRect(&plot, false);
    rect->addAxis(QCPAxis::atLeft);
    plot.plotLayout()->addElement(0, 0, rect);
    rect->setAutoMargins(QCP::msNone);
    rect->setMargins(QMargins(60, 10, 10, 10));
    // With tick labels off, the unit word is the only grey text that can fall in the sampled box
    // left of the axis.
    rect->axis(QCPAxis::atLeft)->setTickLabels(false);
    // A span of just 100 shows that the upper end decides the unit, not the width of the range.
    rect->axis(QCPAxis::atLeft)->setRange(c.upper - 100, c.upper);
    ShowAndSettle(&plot);
    const QImage image = Grab(&plot);
    const QRect box(24, 169, 36, 21);
    EXPECT_EQ(CountColour(image, box, 204, 204, 204, 60) > 0, c.word) << c.upper;
    // The comparison serves as the index: 10000 goes to slot 0 and 100000000 to slot 1, so the two
    // words can be compared as pictures.
    if (c.word) words[c.upper > 10000] = image.copy(box);
  }
  EXPECT_NE(words[0], words[1]);  // 万 and 亿

  CustomPlotBase bare;
  bare.resize(200, 100);
  // A rect without axes has no range to derive a unit from and must still paint.
  bare.plotLayout()->addElement(0, 0, new UnitAxisRect(&bare, false));
  ShowAndSettle(&bare);
  Grab(&bare);  // only the background
}

TEST(CandleTest, RisingHollowRedFallingSolidGreenFlatHollowRed) {
  FakeKController controller;
  TestPlot plot(nullptr, &controller, nullptr);
  plot.resize(540, 240);
  // Grid lines are hidden because the checks below expect exact background colour between the
  // candles.
  plot.left->grid()->setVisible(false);
  plot.key_axis->grid()->setVisible(false);
  QCPFinancial* candles = CreateCandles(plot.key_axis, plot.left);
  EXPECT_EQ(candles->name(), "kline");
  candles->data()->add(QCPFinancialData(-2, 10, 11.2, 9.8, 11));  // rising
  candles->data()->add(QCPFinancialData(-1, 11, 11.2, 9.8, 10));  // falling
  candles->data()->add(QCPFinancialData(0, 10.5, 11.2, 9.8, 10.5));  // flat
  plot.key_axis->SetKeyLimits(QCPRange(-2, 0));
  plot.key_axis->SetRange(-2.5, 0.5);
  plot.left->setRange(9.5, 11.5);
  ShowAndSettle(&plot);
  const QImage image = Grab(&plot);
  KeepGrab(image, QStringLiteral("candles"));
  // Three keys on 400 pixels are about 133 pixels per key, so a body of 0.75 keys is 100 pixels
  // wide, from -2.375 to -1.625 for the first candle.
  auto px = [&](double key) { return static_cast<int>(plot.key_axis->coordToPixel(key)); };
  auto py = [&](double value) { return static_cast<int>(plot.left->coordToPixel(value)); };
  const QColor background(20, 22, 23);

  // Rising: red outline 0.75 key wide, empty inside.
  EXPECT_EQ(image.pixelColor(px(-2), py(10.5)), background);
  EXPECT_GT(CountBlended(image, QRect(px(-2.375) - 1, py(10.5), 3, 1), 255, 55, 88), 0);
  EXPECT_GT(CountBlended(image, QRect(px(-1.625) - 1, py(10.5), 3, 1), 255, 55, 88), 0);
  EXPECT_EQ(image.pixelColor(px(-2.45), py(10.5)), background);
  EXPECT_EQ(image.pixelColor(px(-1.55), py(10.5)), background);
  // Falling: solid green.
  EXPECT_TRUE(Near(image.pixelColor(px(-1), py(10.5)), 8, 243, 179, 10));
  // Flat: a red line at its price, nothing filled around it.
  EXPECT_GT(CountBlended(image, QRect(px(0) - 20, py(10.5) - 1, 1, 3), 255, 55, 88), 0);
  EXPECT_EQ(image.pixelColor(px(0) - 20, py(10.5) - 6), background);
}

}  // namespace
