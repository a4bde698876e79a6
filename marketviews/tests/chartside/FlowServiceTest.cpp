/*
 * Runs the cash flow panel against the market service set up by the registered environment, and
 * follows one stock from the request through the arriving figures to the pixels drawn.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <memory>

#include "../MarketServiceEnvironment.h"
#include "common/TimeUtils.h"
#include "marketviews/chartside/CashFlow.h"
#include "marketviews/chartside/PieChart.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/LocalService.h"
#include "testsupport/QtWait.h"

namespace {

QUORVANE_TEST_ENVIRONMENT(new charvellatest::MarketServiceEnvironment);

TEST(FlowServiceTest, AStocksFlowsShowInThePanel) {
  ASSERT_NE(GetStockInOut(), nullptr);
  CashFlow panel(false, GetStockInOut(), GetCurrentStock(), nullptr);
  panel.resize(400, 250);
  panel.SetStock("sh600000");
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  PieChart* chart = panel.Chart();
  // The figures arrive asynchronously, so events must run while waiting. A total above zero is
  // awaited too, which keeps the division by Total() below from being by zero.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return chart->Slices().size() == 4 && chart->Total() > 0; },
                                     std::chrono::seconds(60)));
  ASSERT_EQ(chart->Bars().size(), 2u);
  EXPECT_GT(chart->Bars()[0].sum, 0);

  // Each slice's colour is on the ring, and its amount in 万 beside it.
  const QImage image = panel.grab().toImage();
  // The image is the whole panel's, so the ring moves from chart to panel coordinates.
  const QPoint offset = chart->mapTo(&panel, QPoint(0, 0));
  const QRect ring = chart->PieRect().translated(offset);
  int coloured = 0;
  for (const PieChart::PieItem& slice : chart->Slices()) {
    bool seen = slice.value / chart->Total() < 0.02;  // too thin a slice may show no whole pixel
    for (int y = ring.top(); y <= ring.bottom() && !seen; ++y) {
      for (int x = ring.left(); x <= ring.right() && !seen; ++x) seen = image.pixelColor(x, y) == slice.colour;
    }
    EXPECT_TRUE(seen) << slice.caption.toStdString();
    // Slices below 2 percent count here as well.
    coloured += seen;
    EXPECT_TRUE(PieChart::SliceText(slice.value).endsWith(QString::fromUtf8("万")));
  }
  EXPECT_GE(coloured, 2);
}

}  // namespace
