/*
 * Tests the minute chart: its sub-panes, its axes and labels, its wheel handling and its ties to
 * controller and hub. Most tests fill a controller's container with a hand-made day, build a plot
 * on a host and read the layout grid, the axes or the grabbed pixels. Sub-panes are chosen by
 * flags, 4 for volume and 8 for volume ratio, and stand below the price chart in that order. Since
 * the plot is a child of the host and uses the controller, the controller is declared first and so
 * outlives both.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ChartFakes.h"
#include "ChartHosts.h"
#include "marketviews/panes/TCustomPlot.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/QtWait.h"
#include "../ClientLook.h"

namespace {

using namespace charttest;

// Only notes what the plot asks for. The base versions are not called, so a request for other days
// or options leaves the container's data as the test set it.
class RecordingTController : public FakeTController {
 public:
  void SetOption(int option) override { options.push_back(option); }
  void ChangeDays(int delta) override { days.push_back(delta); }
  std::vector<int> options;
  std::vector<int> days;
};

// A day whose average runs below its price: prices 10.00 + i/1000,
// averages 9.95 + i/2000.
MLineDay SplitDay() {
  MLineDay day = MinuteDay(20240517);
  // The gap between the lines grows from 0.05 by 1/2000 a minute: at i = 100 the price is 10.10
  // and the average 10.00. They stay apart, so each can be found by its own colour.
  for (size_t i = 0; i < day.minutes.size(); ++i) day.minutes[i].average = 9.95 + i / 2000.0;
  return day;
}

struct TPlotChart {
  TPlotChart() : host(0) {
    // The data is in place before the plot is made, so the plot finds a day as soon as it looks at
    // its controller.
    controller.container.Update({SplitDay()});
    host.resize(620, 400);
    plot = new TCustomPlot(&controller, &host, true);
    plot->setGeometry(0, 0, 620, 400);
  }
  // Delivers one wheel step at (300, 100), inside the price chart. The pixel delta is left empty
  // and only the angle delta is set, 120 for a notch away from the user. sendEvent returns after
  // the plot has handled it.
  void Wheel(int delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent e(QPointF(300, 100), plot->mapToGlobal(QPoint(300, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &e);
  }
  RecordingTController controller;
  TestHost host;
  TCustomPlot* plot;
};

// Finds the rect by identity in column 0. A rect that was taken out of the grid gives -1, which no
// expected row matches.
int RowOf(QCustomPlot* plot, QCPAxisRect* rect) {
  QCPLayoutGrid* grid = plot->plotLayout();
  for (int row = 0; row < grid->rowCount(); ++row)
    if (grid->element(row, 0) == rect) return row;
  return -1;
}

TEST(MinutePlot, SubPanesComeAndGoBelowThePriceChart) {
  TPlotChart chart;
  TCustomPlot* p = chart.plot;
  // 12 is 4 + 8, so both sub-panes appear at once, volume in row 1 and volume ratio in row 2.
  p->SetSubPanes(12);
  ASSERT_NE(p->VolumeRect(), nullptr);
  ASSERT_NE(p->RatioRect(), nullptr);
  QCPLayoutGrid* grid = p->plotLayout();
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(RowOf(p, p->MainRect()), 0);
  EXPECT_EQ(RowOf(p, p->VolumeRect()), 1);
  EXPECT_EQ(RowOf(p, p->RatioRect()), 2);
  EXPECT_EQ(grid->rowStretchFactors(), (QList<double>{3, 1, 1}));
  EXPECT_FALSE(p->MainRect()->axis(QCPAxis::atBottom)->tickLabels());
  EXPECT_FALSE(p->VolumeRect()->axis(QCPAxis::atBottom)->tickLabels());
  // The panes share one time axis, and only the lowest prints its labels. When panes go, the
  // labels must move up with the new lowest rect, as the checks after 8 and 0 show.
  EXPECT_TRUE(p->RatioRect()->axis(QCPAxis::atBottom)->tickLabels());
  EXPECT_FALSE(p->RisingBars()->data()->isEmpty()) << "new panes show the data at once";
  EXPECT_EQ(p->RisingBars()->brush().color(), QColor(255, 55, 88));
  EXPECT_EQ(p->FallingBars()->brush().color(), QColor(8, 243, 179));
  EXPECT_EQ(p->RatioGraph()->pen().color(), QColor(255, 138, 25));

  p->SetSubPanes(8);
  EXPECT_EQ(p->VolumeRect(), nullptr);
  EXPECT_EQ(p->RisingBars(), nullptr);
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(RowOf(p, p->RatioRect()), 1);
  EXPECT_EQ(grid->rowStretchFactors(), (QList<double>{3, 1}));
  EXPECT_TRUE(p->RatioRect()->axis(QCPAxis::atBottom)->tickLabels());
  // The volume bars have to leave the plot together with their rect. If the rising and falling
  // bars stayed behind as plottables, the count would be higher than 3.
  EXPECT_EQ(p->plottableCount(), 3);

  p->SetSubPanes(8);  // unchanged flags change nothing
  EXPECT_EQ(grid->rowCount(), 2);
  p->SetSubPanes(0);
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_TRUE(p->MainRect()->axis(QCPAxis::atBottom)->tickLabels());
  // The repeated 8 is in the list: unchanged flags leave the layout alone but are still passed on
  // to the controller.
  EXPECT_EQ(chart.controller.options, (std::vector<int>{12, 8, 8, 0}));
}

TEST(MinutePlot, PriceAxesAreSymmetricAboutThePreviousClose) {
  FakeTController controller;
  MLineDay day = MinuteDay(20240517, 51);
  // 51 minutes run from 9.80 to 10.30. The farthest price is 0.30 from the previous close of
  // 10.00, and a tenth of that is added as margin, so both axes reach 0.33 to each side: 9.67 ..
  // 10.33.
  for (size_t i = 0; i < day.minutes.size(); ++i) day.minutes[i].price = day.minutes[i].average = 9.80 + i * 0.01;
  controller.container.Update({day});
  TestHost host(0);
  auto* plot = new TCustomPlot(&controller, &host, false);
  // Called directly, so the ranges are set without showing the window or running the event loop.
  plot->OnUpdate(&controller.container);
  for (QCPAxis* axis : plot->MainRect()->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
    EXPECT_NEAR(axis->range().lower, 9.67, 1e-9);
    EXPECT_NEAR(axis->range().upper, 10.33, 1e-9);
  }
}

TEST(MinutePlot, CtrlWheelChangesDaysOncePerQuickSeries) {
  TPlotChart chart;
  ShowAndSettle(&chart.host);
  chart.Wheel(120, Qt::ControlModifier);
  // Follows the first step at once and must be merged with it: two steps give a single -1. A step
  // away from the user asks for fewer days, one towards the user for more.
  chart.Wheel(120, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !chart.controller.days.empty(); }));
  EXPECT_EQ(chart.controller.days, (std::vector<int>{-1}));

  // If this step counted, the list would gain an entry besides the 1 that the Ctrl step after it
  // brings, or that entry would not be a single 1.
  chart.Wheel(-120, Qt::NoModifier);  // no day change without Ctrl
  chart.Wheel(-120, Qt::ControlModifier);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return chart.controller.days.size() == 2; }));
  EXPECT_EQ(chart.controller.days, (std::vector<int>{-1, 1}));
}

TEST(MinutePlot, DrawsPriceAndAverageLines) {
  TPlotChart chart;
  chart.plot->SetSubPanes(4);
  ShowAndSettle(&chart.host);
  const QImage image = Grab(chart.plot);
  KeepGrab(image, QStringLiteral("minute_plot"));
  // Counting inside this rect only keeps the coloured volume bars of the pane below out of the
  // numbers for the two lines.
  const QRect main = chart.plot->MainRect()->rect();
  EXPECT_GT(CountBlended(image, main, 21, 109, 255), 50);
  EXPECT_GT(CountBlended(image, main, 230, 127, 27), 50);
  EXPECT_GT(CountColour(image, chart.plot->VolumeRect()->rect(), 255, 55, 88, 10), 20);
}

TEST(MinutePlot, ShowResumesHideAndDestructionPause) {
  FakeMLine subject;
  stock::TLineController controller(&subject);
  controller.SetSymbol(L"sh600000");
  TestHost host(0);
  auto* plot = new TCustomPlot(&controller, &host, false);
  // A plot that has not been shown yet is already paused, so it costs the subject nothing until
  // the first show.
  EXPECT_TRUE(subject.IsPaused(&controller));
  ShowAndSettle(&host);
  EXPECT_FALSE(subject.IsPaused(&controller));
  host.hide();
  EXPECT_TRUE(subject.IsPaused(&controller));
  host.show();
  // Must hold before the delete. If the plot were paused already, the check after the delete would
  // pass without the destructor doing anything.
  ASSERT_FALSE(subject.IsPaused(&controller));
  // A plot destroyed while shown gets no hideEvent; it pauses all the same.
  delete plot;
  EXPECT_TRUE(subject.IsPaused(&controller));
  EXPECT_EQ(host.hub.LayerCount(), 0);
  EXPECT_EQ(host.hub.CrossLineObserverCount(), 0u);
  host.hub.ShowCrossLine(true);
}

}  // namespace

namespace {

// Without a controller the plot makes one on the service's subject and frees
// it with itself, after the items and tickers that observe it.
TEST(MinutePlot, MakesAndFreesItsOwnController) {
  charttest::TestHost host(0);
  auto* plot = new TCustomPlot(nullptr, &host, false, GetStockMLine());
  ASSERT_NE(plot->Controller(), nullptr);
  plot->SetSubPanes(12);
  // These items observe the controller that the plot made itself, so the delete below has to take
  // them down before that controller goes.
  plot->ShowLayerItems(kItemTCrossLine | kItemTCrossLineLabel | kItemTCurrentLine);
  charttest::ShowAndSettle(&host);
  EXPECT_NE(plot->PriceGraph(), nullptr);
  delete plot;
  EXPECT_EQ(host.hub.LayerCount(), 0);
  host.hub.ShowCrossLine(true);
  DestroyStockMarket();  // its polling stops before the program ends
}

TEST(MinutePlot, PriceLabelsOfAFiveDigitIndexKeepTheirLevel) {
  RecordingTController controller;
  controller.container.Update({MinuteDay(20240517, 242, 10100)});
  TestHost host(0);
  host.resize(620, 400);
  auto* plot = new TCustomPlot(&controller, &host, true);
  plot->setGeometry(0, 0, 620, 400);
  plot->replot();
  QCPAxis* left = plot->MainRect()->axis(QCPAxis::atLeft);
  // With the whole range above 10000, each tick in it must have a label above 10000 too.
  ASSERT_GT(left->range().lower, 10000);
  QVector<double> ticks;
  QVector<QString> labels;
  // The format passed in would spoil the labels: 10100 in 'g' with two digits is "1e+04", which
  // reads back as 10000 and fails the check. The ticker has to write its own text whatever format
  // it is given.
  left->ticker()->generate(left->range(), QLocale(), 'g', 2, ticks, nullptr, &labels);
  ASSERT_FALSE(labels.isEmpty());
  for (const QString& label : labels) EXPECT_GT(label.toDouble(), 10000) << label.toStdString();
}

}  // namespace

namespace {

// A minute chart of `panes` (4 volume, 8 volume ratio) at `size` under
// the client's skin and type, drawn from `day`.
struct ShownMinuteChart {
  ShownMinuteChart(const MLineDay& day, int panes, QSize size) : host(0) {
    controller.container.Update({day});
    host.resize(size);
    plot = new TCustomPlot(&controller, &host, false);
    plot->setGeometry(QRect(QPoint(0, 0), size));
    plot->SetSubPanes(panes);
    ShowAndSettle(&host);
    // Draws once more after the window has settled, so that ticks, labels and rects belong to the
    // final size.
    plot->replot();
  }
  RecordingTController controller;
  TestHost host;
  TCustomPlot* plot;
};

// The rows of `image` within [top, bottom] that hold, left of column
// `right`, a pixel near one of `inks`.
std::vector<int> InkRows(const QImage& image, int right, int top, int bottom, const std::vector<QColor>& inks) {
  // Rows are added from top to bottom and at most once each, so front() is the topmost inked row
  // and back() the lowest. The range is clipped to the image, and column `right` itself is not
  // searched.
  std::vector<int> rows;
  for (int y = std::max(0, top); y <= std::min(bottom, image.height() - 1); ++y)
    for (int x = 0; x < std::min(right, image.width()); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Less than 40 off in every channel counts as ink, which lets in the softened edges of the
      // letters: for 204, 204, 204 each channel may lie in 165 .. 243.
      const bool inked = std::any_of(inks.begin(), inks.end(), [&](const QColor& ink) {
        return std::abs(c.red() - ink.red()) < 40 && std::abs(c.green() - ink.green()) < 40 &&
               std::abs(c.blue() - ink.blue()) < 40;
      });
      if (inked) {
        rows.push_back(y);
        break;
      }
    }
  return rows;
}

// The index tiles (volume pane) and the K-line page's time-share (volume
// and volume-ratio panes), at heights from the default window's to
// maximised: the labels of a pane end above those of the pane below it, so
// no two of them print over each other, and every pane keeps labels.
TEST(MinutePlot, APanesLabelsStayClearOfTheNextPanes) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  // The price pane's own colours; the panes below get inks of their own
  // here, to tell whose label a pixel is.
  const std::vector<QColor> price_inks{{204, 204, 204}, {255, 55, 88}, {8, 243, 179}};
  const std::vector<QColor> volume_inks{{0, 0, 255}}, ratio_inks{{255, 0, 255}};
  const struct {
    const char* name;
    int panes;
    int width;
    int lowest;  // the height its panes' minimum heights take
  } charts[] = {{"index tile", 4, 640, 150}, {"time-share page", 12, 1014, 220}};
  for (const auto& chart : charts) {
    // Steps of 10 pixels give 58 heights for the tile, 150 .. 720, and 51 for the page, 220 ..
    // 720. A clash may show only at certain heights, so one or two sizes would prove little.
    for (int height = chart.lowest; height <= 720; height += 10) {
      SCOPED_TRACE(testing::Message() << chart.name << " " << height << " px high");
      ShownMinuteChart c(MinuteDay(20240517), chart.panes, QSize(chart.width, height));
      struct Pane {
        QCPAxisRect* rect;
        std::vector<QColor> inks;
      };
      std::vector<Pane> panes{{c.plot->MainRect(), price_inks}, {c.plot->VolumeRect(), volume_inks}};
      // With flag 4 alone there is no ratio rect, and the list ends with the volume pane.
      if (c.plot->RatioRect()) panes.push_back({c.plot->RatioRect(), ratio_inks});
      for (size_t i = 1; i < panes.size(); ++i)
        panes[i].rect->axis(QCPAxis::atLeft)->setTickLabelColor(panes[i].inks.front());
      c.plot->replot();
      const QImage image = c.plot->grab().toImage();
      // Labels are centred on their ticks, so one at the edge of a pane sticks out of its rect.
      // One line height past the edge is searched below to catch that part.
      const int type = QFontMetrics(c.plot->MainRect()->axis(QCPAxis::atLeft)->tickLabelFont()).height();
      for (const Pane& pane : panes) {
        const QRect r = pane.rect->rect();
        // Searching left of the rect finds the axis labels only, since the curves and bars are
        // drawn inside it.
        EXPECT_FALSE(InkRows(image, r.left(), r.top(), r.bottom(), pane.inks).empty())
            << "a pane without labels at " << r.top() << ".." << r.bottom();
      }
      for (size_t i = 1; i < panes.size(); ++i) {
        const QRect upper = panes[i - 1].rect->rect(), lower = panes[i].rect->rect();
        const std::vector<int> above = InkRows(image, upper.left(), upper.top(), lower.top() + type, panes[i - 1].inks);
        const std::vector<int> below = InkRows(image, lower.left(), upper.bottom() - type, lower.bottom(), panes[i].inks);
        // front() and back() need a row to return. A pane without any labels has been reported by
        // the check above.
        if (above.empty() || below.empty()) continue;
        EXPECT_LT(above.back(), below.front()) << "pane " << i - 1 << " ends at " << upper.bottom() << ", pane " << i
                                               << " starts at " << lower.top();
      }
    }
  }
}

// A low-priced stock: however few cents a pane spans, the price labels
// step evenly and read their ticks' own values, and the percent labels
// stand at the same ticks.
TEST(MinutePlot, PriceLabelsStepEvenlyAndReadTheirTicks) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  const struct {
    const char* name;
    double preclose, amplitude;
    QSize size;
  } cases[] = {
      {"a 2.46 stock on the page", 2.46, 0.03, QSize(403, 230)},
      {"a 2.46 stock maximised", 2.46, 0.03, QSize(1014, 640)},
      {"a 5.63 stock in a tile", 5.63, 0.08, QSize(330, 160)},
      {"an index", 2878.49, 31.7, QSize(403, 230)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MLineDay day = MinuteDay(20240517, 242, c.preclose);
    for (size_t i = 0; i < day.minutes.size(); ++i) {
      // i / 23 runs past 10 radians, so the sine reaches both ends of its swing: the 2.46 stock
      // moves between 2.43 and 2.49, six cents in all.
      day.minutes[i].price = c.preclose + c.amplitude * std::sin(i / 23.0);
      // The average stays on the previous close, so the price alone decides how wide the axis
      // gets.
      day.minutes[i].average = c.preclose;
    }
    ShownMinuteChart chart(day, 12, c.size);
    QCPAxis* left = chart.plot->MainRect()->axis(QCPAxis::atLeft);
    QCPAxis* right = chart.plot->MainRect()->axis(QCPAxis::atRight);
    const QVector<double> ticks = left->tickVector();
    const QVector<QString> labels = left->tickVectorLabels();
    // Two steps are needed to compare one with the other, hence at least three ticks.
    ASSERT_GE(ticks.size(), 3);
    ASSERT_EQ(labels.size(), ticks.size());
    std::vector<double> values;
    for (int i = 0; i < ticks.size(); ++i) {
      // Reading the label back catches rounded text: "2.46" standing at 2.463 would fail.
      EXPECT_NEAR(labels[i].toDouble(), ticks[i], 1e-6) << labels[i].toStdString() << " stands at " << ticks[i];
      values.push_back(labels[i].toDouble());
    }
    std::sort(values.begin(), values.end());
    // Each step is compared with the first one, so labels such as 2.44, 2.45, 2.47 fail.
    for (size_t i = 2; i < values.size(); ++i)
      EXPECT_NEAR(values[i] - values[i - 1], values[1] - values[0], 1e-6)
          << values[i - 1] << " to " << values[i] << " after " << values[0] << " to " << values[1];
    // Pixel rows count downwards, so the lower value has the larger coordinate and the difference
    // is the positive distance between two neighbouring labels.
    EXPECT_GE(left->coordToPixel(values[0]) - left->coordToPixel(values[1]),
              QFontMetrics(left->tickLabelFont()).height())
        << "labels too close";
    // Ticks of the percent axis are held in prices as well, only their labels are percentages, so
    // the two lists can be compared number by number.
    QVector<double> percent_ticks = right->tickVector(), price_ticks = ticks;
    std::sort(percent_ticks.begin(), percent_ticks.end());
    std::sort(price_ticks.begin(), price_ticks.end());
    ASSERT_EQ(percent_ticks.size(), price_ticks.size());
    for (int i = 0; i < price_ticks.size(); ++i) EXPECT_NEAR(percent_ticks[i], price_ticks[i], 1e-9);
  }
}

}  // namespace
