// The margin trading and new-share tiles on fake subjects: the balance and
// index scales, the date axis, the side tool tip; the table's columns,
// cells and row hover; one fetch per showing.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <qcustomplot.h>

#include "../ClientLook.h"
#include "StatisticsFakes.h"
#include "marketviews/chartside/ChartToolTips.h"
#include "marketviews/tiles/MarginTradeTile.h"
#include "marketviews/tiles/StockPurchaseTile.h"
#include "marketviews/chartside/ToolbarWidget.h"
#include "marketviews/chartside/TooltipBars.h"

using namespace statstest;
using testsupport::QtWaitFor;

namespace {

constexpr std::uint64_t k100M = 100000000;

// One record a day from 2024-01-02 on, balances in hundred millions.
MarginTradeItems Days(const std::vector<std::uint64_t>& balances, const std::vector<int>& closes) {
  // closes is read at every index of balances, so it must be at least as long. Dates run on by one
  // day: the third record of a list is 20240104.
  MarginTradeItems items;
  QDate date(2024, 1, 2);
  for (std::size_t i = 0; i < balances.size(); ++i, date = date.addDays(1)) {
    MarginTradeItem item;
    item.date = date.toString("yyyyMMdd").toInt();
    // k100M is 64 bits wide, so the product is too: 14000 * 100000000 is 1.4e12, far beyond 32
    // bits. A balance of 0 leaves 12345, not zero, so the tile has to cut to whole hundred
    // millions before it can tell that a day has no balance.
    item.balance = balances[i] * k100M + 12345;  // the part below a hundred million is dropped
    item.shClose = closes[i];
    items.push_back(item);
  }
  return items;
}

// buyCode is the same for every share; the cell test expects that 780001 in column 2. A limit of 0
// is passed by some callers and gives a row like the others.
StockPurchaseItem Share(const wchar_t* name, const wchar_t* day, float price, float num, float limit) {
  StockPurchaseItem item;
  item.name = name;
  item.publishTime = day;
  item.buyCode = L"780001";
  item.publishPrice = price;
  item.publishNum = num;
  item.buyLimit = limit;
  return item;
}

// The page of the panorama's news tile, in the default 1000 x 600 window and
// maximised on a 1920 x 1080 screen, measured on screen.
constexpr QSize kNewsTileInDefaultWindow(300, 150);
constexpr QSize kNewsTileMaximised(617, 300);

}  // namespace

// The expected lower ends sit one step under the minimum cut to that step, 500 for balances and 50
// for the index. A minimum of 9800 cuts to 9500 and gives 9000; a close of 3217 cuts to 3200 and
// gives 3150. The index range is 300 wide in every case. In the case with a day without balance,
// that day's close of 2900 would have given 2850, but 3150 is expected.
TEST(MarginTrade, ScalesTheBalanceAndIndexAxes) {
  struct Case {
    std::vector<std::uint64_t> balances;
    std::vector<int> closes;
    QCPRange balance;
    int ticks;
    QCPRange index;
  } cases[] = {
      {{9800, 10000, 10150}, {3300, 3217, 3290}, {9000, 11000}, 3, {3150, 3450}},
      {{8000, 11000, 14000}, {3400, 3380, 3500}, {7500, 17500}, 3, {3300, 3600}},
      {{9000}, {3217}, {8500, 10000}, 2, {3150, 3450}},
      {{9000, 9000}, {3250, 3260}, {8500, 10000}, 2, {3200, 3500}},
      // A day without a balance counts for neither minimum.
      {{0, 9800, 10150}, {2900, 3217, 3300}, {9000, 11000}, 3, {3150, 3450}},
      // No day of a hundred million: the axes stay the right way up.
      {{0, 0}, {3217, 3300}, {0, 500}, 1, {3150, 3450}},
  };
  StatsFakes fakes;
  CMarginTradeWidget tile(nullptr, fakes.Services());
  // Construct has to come before Plot(), which has no plot to return until the tile is built.
  tile.Construct();
  QCustomPlot* plot = tile.Plot();
  for (const Case& c : cases) {
    // All cases go through one tile, so a delivery must replace the scales of the one before:
    // after 7500 to 17500 the axis has to come back to 8500 to 10000.
    fakes.margin.Deliver(Days(c.balances, c.closes));
    SCOPED_TRACE(c.balances.back());
    EXPECT_EQ(plot->yAxis->range(), c.balance);
    EXPECT_EQ(plot->yAxis->ticker()->tickCount(), c.ticks);
    // With the origin on the lower end, ticks are counted from the bottom edge of the axis and not
    // from zero.
    EXPECT_EQ(plot->yAxis->ticker()->tickOrigin(), c.balance.lower);
    EXPECT_EQ(plot->yAxis2->range(), c.index);
    EXPECT_EQ(plot->yAxis2->ticker()->tickOrigin(), c.index.lower);
    EXPECT_LT(plot->yAxis->range().lower, plot->yAxis->range().upper);
  }
}

TEST(MarginTrade, DrawsOneBarADayUnderItsDate) {
  StatsFakes fakes;
  CMarginTradeWidget tile(nullptr, fakes.Services());
  fakes.margin.Deliver(Days({9800}, {3217}));  // before construction: dropped
  tile.Construct();
  fakes.margin.Deliver(Days({9800, 10000, 10150}, {3300, 3217, 3290}));
  QCustomPlot* plot = tile.Plot();
  // Three bars and not four: the list delivered before Construct has left nothing behind.
  EXPECT_EQ(tile.Bars()->dataCount(), 3);
  // Bar values are whole hundred millions; the 12345 that Days adds is gone.
  EXPECT_EQ(tile.Bars()->data()->at(2)->value, 10150);
  EXPECT_EQ(tile.IndexGraph()->data()->at(1)->value, 3217);
  // Days are keyed 0, 1, 2 by position, not by date. Half a slot on either side leaves room for
  // the first and last bar.
  EXPECT_EQ(plot->xAxis->range(), QCPRange(-0.5, 2.5));
  // The date text is tied to the same position keys as the bars. value() gives an empty string for
  // a missing key, so a lost label fails the comparison and does not crash.
  const QMap<double, QString> ticks = tile.DateTicker()->ticks();
  EXPECT_EQ(ticks.value(0), "01-02");
  EXPECT_EQ(ticks.value(2), "01-04");
  // QCustomPlot hides yAxis2 by default, so the tile has to switch it on for the index scale to be
  // seen.
  EXPECT_TRUE(plot->yAxis2->visible());

  fakes.margin.Deliver({});  // an empty list changes nothing
  EXPECT_EQ(tile.Bars()->dataCount(), 3);
}

TEST(MarginTrade, HoveredBarShowsItsBalanceAndCloseBesideIt) {
  StatsFakes fakes;
  CMarginTradeWidget tile(nullptr, fakes.Services());
  tile.Construct();
  QCustomPlot* plot = tile.Plot();
  ShowAt(&tile, plot);
  fakes.margin.Deliver(Days({9800, 10000, 10150}, {3300, 3217, 3290}));
  // coordToPixel depends on the axis rectangle, which is laid out in a replot. Without this the
  // pixel positions below could come from the layout before the delivery.
  plot->replot();
  QCPLayer* tip = plot->layer(ToolTipBase::kLayer);

  const int px = static_cast<int>(plot->xAxis->coordToPixel(1));
  // 9500 lies between the axis bottom of 9000 and the bar's top of 10000, so the pointer is inside
  // the second bar.
  MoveMouse(plot, QPoint(px, static_cast<int>(plot->yAxis->coordToPixel(9500))));
  ASSERT_TRUE(tip->visible());
  EXPECT_EQ(tile.ToolTip()->Lines(), (std::vector<QString>{QString::fromUtf8("10000亿"), "3217"}));
  // The tip takes its height from the close on the right axis, not from the pointer, which is at
  // 9500 on the left one. The casts cut to whole pixels as the expected point needs.
  EXPECT_EQ(tile.ToolTip()->Pos(), QPoint(px, static_cast<int>(plot->yAxis2->coordToPixel(3217))));
  // Still inside the axis rectangle, but near 11000 on the left axis, above the first bar's 9800:
  // the tip goes when no bar is under the pointer, not just when the plot is left.
  MoveMouse(plot, plot->axisRect()->rect().topLeft() + QPoint(1, 1));
  EXPECT_FALSE(tip->visible());
  // The tip is brought back first, so that the check after Leave starts from a visible one.
  MoveMouse(plot, QPoint(px, static_cast<int>(plot->yAxis->coordToPixel(9500))));
  EXPECT_TRUE(tip->visible());
  Leave(&tile);
  EXPECT_FALSE(tip->visible());
}

// Twenty days in a third of the default window: the labels shown are spaced
// for their text, the newest day among them, also after the tile shrank.
TEST(MarginTrade, DateLabelsNeverOverlap) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  std::vector<std::uint64_t> balances;
  std::vector<int> closes;
  for (int i = 0; i < 20; ++i) {
    balances.push_back(15600 + 30 * static_cast<std::uint64_t>(i));
    closes.push_back(3050 - 10 * i);
  }
  const MarginTradeItems days = Days(balances, closes);
  // 2024-01-02 plus 19 days is 01-21, the date Days gives the last of twenty records.
  const QString newest = QDate(2024, 1, 2).addDays(19).toString("MM-dd");
  // The small size comes twice, so the labels are also checked after a shrink from the wide one,
  // where spacing kept from 617 pixels would be too tight.
  const QSize sizes[] = {kNewsTileInDefaultWindow, kNewsTileMaximised, kNewsTileInDefaultWindow};
  StatsFakes fakes;
  CMarginTradeWidget tile(nullptr, fakes.Services());
  tile.Construct();
  QCustomPlot* plot = tile.Plot();
  ShowAt(&tile, plot, sizes[0].width(), sizes[0].height());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
  fakes.margin.Deliver(days);
  for (const QSize& size : sizes) {
    SCOPED_TRACE(size.width());
    tile.resize(size);
    // The plot replots on its own after a resize, on a later turn.
    ASSERT_TRUE(QtWaitFor(
        [&] { return plot->width() == size.width() && plot->axisRect()->outerRect() == plot->rect(); }));
    SettleStats();
    const QVector<double> keys = plot->xAxis->tickVector();
    const QVector<QString> labels = plot->xAxis->tickVectorLabels();
    // Keys and labels are read in step below; unequal lengths would run past the end of one of
    // them.
    ASSERT_EQ(keys.size(), labels.size());
    // A floor on the count, since an axis with one label or none would pass the overlap check
    // trivially.
    EXPECT_GE(labels.size(), 4);
    EXPECT_TRUE(labels.contains(newest));
    const QFontMetrics metrics(plot->xAxis->tickLabelFont());
    // Far left of any pixel, so the first label passes whatever its position.
    double right = -1e9;
    QString last;
    for (int i = 0; i < keys.size(); ++i) {
      const double centre = plot->xAxis->coordToPixel(keys[i]);
      // Labels are centred on their tick, so each reaches half its width to both sides. Two labels
      // 30 pixels wide at 100 and 140 pass, as 115 is less than 125; at 100 and 130 they touch at
      // 115 and fail.
      const double half = metrics.horizontalAdvance(labels[i]) / 2.0;
      EXPECT_LT(right, centre - half) << last.toStdString() << " runs into " << labels[i].toStdString();
      right = centre + half;
      last = labels[i];
    }
  }
}

TEST(MarginTrade, EachShowingFetchesOnce) {
  StatsFakes fakes;
  ToolbarWidget bar;
  ToolBarButton* other = bar.AddButton(QString::fromUtf8("电报"), 14);
  ToolBarButton* button = bar.AddButton(QString::fromUtf8("融资融券"), 16);
  auto* tile = new CMarginTradeWidget(nullptr, fakes.Services());
  bar.AddPage(tile);
  bar.AddCallbackPage(tile);
  // Adding the page to the bar neither builds the tile nor fetches; both wait for the first
  // showing.
  EXPECT_EQ(tile->Plot(), nullptr);
  EXPECT_EQ(fakes.margin.fetches, 0);
  // Checking the tab stands in for the Construct call of the other tests: it builds the tile and
  // fetches once.
  button->setChecked(true);
  EXPECT_NE(tile->Plot(), nullptr);
  EXPECT_EQ(fakes.margin.fetches, 1);
  other->setChecked(true);  // unchecks the tile's tab
  EXPECT_EQ(fakes.margin.fetches, 1);
  button->setChecked(true);
  EXPECT_EQ(fakes.margin.fetches, 2);
}

// Under the client's look, whose headers and values fit these ninths.
TEST(StockPurchase, ColumnsShareNinthsOfTheWidth) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  // The columns take 1.8, 1.2, 1.5, 1, 2 and 1.5 ninths, nine in all. The ninth is cut to whole
  // pixels: 905 gives 100 like 900 and leaves 5 pixels over, and 455 gives 50.
  struct Case {
    int width;
    std::vector<int> columns;
  } cases[] = {{900, {180, 120, 150, 100, 200, 150}},
               {905, {180, 120, 150, 100, 200, 150}},
               {455, {90, 60, 75, 50, 100, 75}}};
  StatsFakes fakes;
  ToolbarWidget bar;
  ToolBarButton* other = bar.AddButton(QString::fromUtf8("融资融券"), 16);
  ToolBarButton* button = bar.AddButton(QString::fromUtf8("新股申购"), 17);
  auto* tile = new CStockPurchaseWidget(nullptr, fakes.Services());
  bar.AddPage(tile);
  bar.AddCallbackPage(tile);
  button->setChecked(true);
  ASSERT_NE(tile->Table(), nullptr);
  EXPECT_EQ(fakes.purchase.fetches, 1);
  for (const Case& c : cases) {
    tile->resize(c.width, 300);
    // The widths are read after a fresh showing, so the tab is left and checked again after the
    // resize.
    other->setChecked(true);
    button->setChecked(true);
    std::vector<int> widths;
    for (int i = 0; i < 6; ++i) widths.push_back(tile->Table()->columnWidth(i));
    EXPECT_EQ(widths, c.columns) << c.width;
  }
  EXPECT_EQ(tile->Table()->horizontalHeaderItem(4)->text(), QString::fromUtf8("发行量(万股)"));
}

// Under the client's look, in the tile's size in the default window, every
// header and value reads whole: where ninths of the width cannot hold them,
// the columns take what they need and the table scrolls to the last one.
// Maximised, the ninths hold them.
TEST(StockPurchase, HeadersAndValuesReadWhole) {
  const charvellatest::ScopedClientLook look;
  ASSERT_TRUE(look.Loaded());
  const struct {
    QSize size;
    bool ninths;
  } cases[] = {{kNewsTileInDefaultWindow, false}, {kNewsTileMaximised, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size.width());
    // Bar, tile and fakes are new for each size, so no column width carries over from the case
    // before.
    StatsFakes fakes;
    ToolbarWidget bar;
    ToolBarButton* button = bar.AddButton(QString::fromUtf8("新股申购"), 17);
    auto* tile = new CStockPurchaseWidget(nullptr, fakes.Services());
    bar.AddPage(tile);
    bar.AddCallbackPage(tile);
    bar.show();
    button->setChecked(true);
    ASSERT_NE(tile->Table(), nullptr);
    // The page at its size in the grid, whatever the bar above it takes.
    tile->setMinimumSize(c.size);
    // Equal minimum and maximum pin the page; the 60 extra pixels of the bar's height make room
    // for its buttons.
    tile->setMaximumSize(c.size);
    bar.resize(c.size.width(), c.size.height() + 60);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    fakes.purchase.Deliver({Share(L"恒源科技", L"2026-12-21", 39.97f, 4741, 0.1f),
                            Share(L"嘉明智能", L"2026-12-22", 41.92f, 6204, 0.1f),
                            Share(L"瑞通电气", L"2026-12-23", 49.38f, 2785, 0),
                            Share(L"丰和生物", L"2026-12-24", 20.71f, 2540, 0),
                            Share(L"天晶材料", L"2026-12-25", 39.69f, 6826, 0.2f)});
    ASSERT_TRUE(QtWaitFor([&] { return tile->size() == c.size; }));
    SettleStats();
    QTableWidget* table = tile->Table();
    QHeaderView* header = table->horizontalHeader();
    const QFontMetrics cellMetrics(table->font());
    const QFontMetrics headerMetrics(header->font());
    // Qt's item views keep the focus frame margin plus one pixel free on both sides of a cell's
    // text, and the grid line takes one more. With a frame margin of 2 that is 2 * 3 + 1 = 7
    // pixels.
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) +
                        (table->showGrid() ? 1 : 0);
    const int headerMargins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int right = 0;
    for (int column = 0; column < 6; ++column) {
      const int width = table->columnWidth(column);
      right += width;
      const QString label = table->horizontalHeaderItem(column)->text();
      EXPECT_LE(headerMetrics.horizontalAdvance(label) + headerMargins, width) << label.toStdString();
      for (int row = 0; row < table->rowCount(); ++row) {
        const QString text = table->item(row, column)->text();
        EXPECT_LE(cellMetrics.horizontalAdvance(text) + margins, width) << text.toStdString();
      }
    }
    if (c.ninths) {
      // 617 / 9 is cut to 68, so column 0 is 122 (from 122.4) and column 4 is 136.
      const int w = c.size.width() / 9;
      EXPECT_EQ(table->columnWidth(0), static_cast<int>(w * 1.8));
      EXPECT_EQ(table->columnWidth(4), 2 * w);
    }
    // Columns past the view's edge are reached with the scroll bar.
    if (right > table->viewport()->width()) {
      EXPECT_TRUE(table->horizontalScrollBar()->isVisible()) << right << " in " << table->viewport()->width();
      table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
      // columnViewportPosition takes the scroll offset into account, so at full scroll the right
      // edge of the last column must lie within the view.
      EXPECT_LE(table->columnViewportPosition(5) + table->columnWidth(5), table->viewport()->width());
    }
  }
}

TEST(StockPurchase, FillsOneCentredRowAShare) {
  StatsFakes fakes;
  CStockPurchaseWidget tile(nullptr, fakes.Services());
  tile.OnBarShow(true);  // not built yet: asks nothing
  EXPECT_EQ(fakes.purchase.fetches, 0);
  tile.Construct();
  // The two shares differ in date form: 2017-03-21 shows as 03-21, while 20170321 without dashes
  // leaves the cell empty. Numbers show in short form, 9.96 and 4000, without float digits or
  // padded zeros.
  fakes.purchase.Deliver({Share(L"新股甲", L"2017-03-21", 9.96f, 4000, 1.2f),
                          Share(L"新股乙", L"20170321", 12.5f, 1500.5f, 0.45f)});
  QTableWidget* table = tile.Table();
  ASSERT_EQ(table->rowCount(), 2);
  struct Cell {
    int row, column;
    const char* text;
  } cells[] = {{0, 0, "新股甲"}, {0, 1, "03-21"}, {0, 2, "780001"}, {0, 3, "9.96"}, {0, 4, "4000"},
               {0, 5, "1.2"},    {1, 1, ""},      {1, 3, "12.5"},   {1, 4, "1500.5"}, {1, 5, "0.45"}};
  for (const Cell& c : cells) {
    ASSERT_NE(table->item(c.row, c.column), nullptr);
    EXPECT_EQ(table->item(c.row, c.column)->text(), QString::fromUtf8(c.text)) << c.row << "," << c.column;
    EXPECT_EQ(table->item(c.row, c.column)->textAlignment(), Qt::AlignCenter);
  }
  EXPECT_EQ(table->rowHeight(1), 22);

  fakes.purchase.Deliver({});  // ignored: the rows stay
  EXPECT_EQ(table->rowCount(), 2);
}

TEST(StockPurchase, RowUnderThePointerLightsUp) {
  StatsFakes fakes;
  CStockPurchaseWidget tile(nullptr, fakes.Services());
  tile.Construct();
  StockPurchaseItems shares;
  for (int i = 0; i < 7; ++i) shares.push_back(Share(L"新股", L"2024-01-08", 10, 100, 1));
  fakes.purchase.Deliver(shares);
  QTableWidget* table = tile.Table();
  // Column 3 is read while the pointer enters columns 0, 4 and 2, so the colour has to reach
  // beyond the entered cell.
  const auto colour = [&](int row) { return table->item(row, 3)->background().color().name(); };

  tile.cellEnter(2, 0);
  EXPECT_EQ(colour(2), "#141617");
  tile.cellEnter(5, 4);
  EXPECT_EQ(colour(2), "#000000");
  EXPECT_EQ(colour(5), "#141617");
  EXPECT_EQ(tile.HoveredRow(), 5);
  // Row 1 is made current before the pointer enters it; that is what sets this step apart from the
  // two hovers above.
  table->setCurrentCell(1, 0);
  tile.cellEnter(1, 2);  // the selected row: only the previous hover is cleared
  EXPECT_EQ(colour(5), "#000000");
  // The style is checked because colour cannot tell: a default QBrush also names its colour
  // #000000. NoBrush shows that the row was given no background at all.
  EXPECT_EQ(table->item(1, 3)->background().style(), Qt::NoBrush);
}
