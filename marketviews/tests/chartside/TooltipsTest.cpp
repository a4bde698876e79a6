/*
 * Checks the value labels, the time marker and the tip boxes drawn on a QCustomPlot, partly
 * through their methods and partly by looking for known colours in a grabbed image. A plot of
 * fixed size, margins and ranges turns data coordinates into predictable pixels. A test builds an
 * item on it, sets position and visibility, then takes a shot, which replots first so that the
 * change is in the picture.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>

#include "marketviews/chartside/ChartToolTips.h"
#include "marketviews/chartside/TooltipBars.h"

namespace {

// Compared for exact equality with drawn pixels, so a blended edge pixel does not count as a
// match.
const QColor kMarker(255, 181, 26);
const QColor kTipPen(255, 204, 51);

// A plot with fixed axes and margins, so pixels are known.
struct Plot {
  Plot() {
    plot.resize(400, 300);
    plot.axisRect()->setAutoMargins(QCP::msNone);
    // Automatic margins would follow the size of the tick labels. With fixed ones the axis rect is
    // 400 - 40 - 20 = 340 wide and 300 - 20 - 40 = 240 high, so one x unit is 34 pixels and key 2
    // lies at 40 + 68 = 108.
    plot.axisRect()->setMargins(QMargins(40, 20, 20, 40));
    plot.xAxis->setRange(0, 10);
    plot.yAxis->setRange(0, 100);
    plot.xAxis->grid()->setVisible(false);
    plot.yAxis->grid()->setVisible(false);
    plot.grab();  // takes its size
    // Lays out the axis rect at that size; tests call coordToPixel() before their first shot.
    plot.replot();
  }
  QImage Shot() {
    plot.replot();
    return plot.grab().toImage();
  }
  QCustomPlot plot;
};

bool HasColour(const QImage& image, const QRect& area, const QColor& colour) {
  // QRect's bottom() and right() are the last pixels inside, hence the inclusive bounds. The area
  // has to lie within the image.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y) == colour) return true;
    }
  }
  return false;
}

TEST(TooltipBarsTest, LabelsAndHover) {
  // Six significant digits are kept: 123456.7 rounds to 123457, and a seven-digit number changes
  // to exponent form.
  EXPECT_EQ(TooltipBars::LabelText(2500000), "2.5e+06");
  EXPECT_EQ(TooltipBars::LabelText(875.25), "875.25");
  EXPECT_EQ(TooltipBars::LabelText(123456.7), "123457");

  Plot p;
  auto* bars = new TooltipBars(p.plot.xAxis, p.plot.yAxis);
  // In key units, so the bar at key 2 runs from 1.5 to 2.5.
  bars->setWidth(1);
  bars->setData(QVector<double>{2, 5}, QVector<double>{40, 120});
  QSignalSpy hover(bars, &TooltipBars::HoverIndex);
  auto check = [&](QPoint pos) {
    QMouseEvent event(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    bars->CheckHover(&event);
    // Relies on CheckHover() emitting at every call, a miss included, where it sends -1;
    // takeLast() needs an entry to take.
    return hover.takeLast()[0].toDouble();
  };
  const int x2 = static_cast<int>(p.plot.xAxis->coordToPixel(2));
  const int top2 = static_cast<int>(p.plot.yAxis->coordToPixel(40));
  EXPECT_EQ(check(QPoint(x2, top2 + 5)), 2);
  EXPECT_EQ(check(QPoint(x2, top2 - 5)), -1);  // no label drawn yet
  // A bar reaching over the axis rect: outside the rect is nothing.
  EXPECT_EQ(check(QPoint(static_cast<int>(p.plot.xAxis->coordToPixel(5)), 10)), -1);
  EXPECT_EQ(check(QPoint(static_cast<int>(p.plot.xAxis->coordToPixel(8)), 200)), -1);

  const QRect labelArea(x2 - 20, top2 - 13, 40, 10);  // clear of the bar's outline
  // Counts pixels that are not white, the plot's background. The check below asks for more than
  // ten, so a stray pixel does not pass for a label.
  auto inked = [&labelArea](const QImage& image) {
    int n = 0;
    for (int y = labelArea.top(); y <= labelArea.bottom(); ++y) {
      for (int x = labelArea.left(); x <= labelArea.right(); ++x) n += image.pixelColor(x, y) != QColor(Qt::white);
    }
    return n;
  };
  EXPECT_EQ(inked(p.Shot()), 0);
  bars->SetValueLabelsVisible(true);
  EXPECT_GT(inked(p.Shot()), 10);
  // The same point gave -1 before: a drawn label widens the hover area beyond the bar.
  EXPECT_EQ(check(QPoint(x2, top2 - 5)), 2);  // on the label
  EXPECT_EQ(check(QPoint(x2, top2 + 5)), 2);
}

TEST(GraphToolTipTest, MarkerAndTimeBox) {
  Plot p;
  auto times = QSharedPointer<QMap<int, double>>::create();
  // The time is a plain number, hours times 100 plus minutes: 1305 reads 13:05.
  times->insert(3, 1305);
  // Declared after the plot, so the tip is gone before the plot it draws on.
  GraphToolTip tip(times, &p.plot);
  tip.SetDate(QDate(2016, 11, 14));
  EXPECT_EQ(tip.BoxText(3), "11-14 13:05");
  EXPECT_EQ(tip.BoxText(4), "11-14 ");  // no time for the key
  ASSERT_NE(p.plot.layer(GraphToolTip::kLayer), nullptr);
  EXPECT_FALSE(p.plot.layer(GraphToolTip::kLayer)->visible());

  const QRect inner = p.plot.axisRect()->rect();
  // A strip of the 40 pixel bottom margin, starting just below the axis rect so that the marker
  // line cannot be taken for the box.
  const QRect margin(inner.left(), inner.bottom() + 2, inner.width(), 36);
  tip.SetVisible(true);
  // No graph with a point: neither a marker nor an empty box.
  tip.SetPos(QPointF(p.plot.xAxis->coordToPixel(3), 100));
  QImage shot = p.Shot();
  EXPECT_FALSE(HasColour(shot, inner, kMarker));
  EXPECT_FALSE(HasColour(shot, margin, kMarker));

  QCPGraph* graph = p.plot.addGraph();
  graph->setData(QVector<double>{1, 2, 3, 4}, QVector<double>{10, 20, 30, 40});
  tip.SetPos(QPointF(p.plot.xAxis->coordToPixel(3.4), 100));  // the last point at or before: key 3
  shot = p.Shot();
  const int x3 = static_cast<int>(p.plot.xAxis->coordToPixel(3));
  EXPECT_EQ(shot.pixelColor(x3, inner.top() + 5), kMarker);
  EXPECT_TRUE(HasColour(shot, margin, kMarker));
  // The box: 55 wide, centred on the marker, in the bottom margin.
  const int boxY = (inner.bottom() + p.plot.axisRect()->outerRect().bottom()) / 2 - 9;
  int left = -1, right = -1;
  for (int x = 0; x < shot.width(); ++x) {
    if (shot.pixelColor(x, boxY) != kMarker) continue;
    if (left < 0) left = x;
    right = x;
  }
  EXPECT_NEAR(right - left, 55, 1);
  EXPECT_NEAR((left + right) / 2.0, x3, 1);

  // Right of the data's range: nothing.
  tip.SetPos(QPointF(p.plot.xAxis->coordToPixel(10.5), 100));
  EXPECT_FALSE(HasColour(p.Shot(), inner, kMarker));
  tip.SetVisible(false);
  EXPECT_FALSE(p.plot.layer(GraphToolTip::kLayer)->visible());
}

TEST(ToolTipTest, TopTipOpensDownwardNearTheTop) {
  struct Case {
    int belowTop;
    bool down;
  };
  // The axis rect begins at y 20. An anchor at 40 leaves too little room above, so the tip opens
  // down; one at 120 opens up. Both sides are searched, which also catches a tip drawn on the
  // wrong one.
  for (const Case& c : {Case{20, true}, Case{100, false}}) {
    SCOPED_TRACE(c.belowTop);
    Plot p;
    TopToolTip tip(&p.plot);
    const QRect inner = p.plot.axisRect()->rect();
    const QPoint anchor(200, inner.top() + c.belowTop);
    tip.SetPos(anchor);
    tip.SetLines({"1.23%"});
    tip.SetVisible(true);
    const QImage shot = p.Shot();
    const QRect below(anchor.x() - 60, anchor.y() + 4, 120, 22);
    const QRect above(anchor.x() - 60, anchor.y() - 25, 120, 22);
    EXPECT_EQ(HasColour(shot, below, kTipPen), c.down);
    EXPECT_EQ(HasColour(shot, above, kTipPen), !c.down);
  }
}

TEST(ToolTipTest, SideTipFlipsRightNearTheLeftEdgeAndLayersAreShared) {
  Plot p;
  SideToolTip tip(&p.plot);
  SideToolTip other(&p.plot);
  tip.SetLines({"1.0"});  // the second line stays empty
  // x 60 is 20 pixels from the axis rect's left edge at 40, too near for the tip to open on the
  // left.
  tip.SetPos(QPoint(60, 150));
  tip.SetVisible(true);
  const QImage shot = p.Shot();
  EXPECT_TRUE(HasColour(shot, QRect(68, 120, 100, 30), kTipPen));
  EXPECT_FALSE(HasColour(shot, QRect(0, 120, 50, 30), kTipPen));
  // Visibility belongs to the layer, so hiding one tip hides every other tip on the same plot.
  other.SetVisible(false);  // one layer for both
  EXPECT_FALSE(p.plot.layer(ToolTipBase::kLayer)->visible());
}

}  // namespace
