/*
 * Checks the indicator pane from the inside out: the text and layout of a legend line, the legend
 * items looked up at a key, then the plot and the widget around it. The pane tests hand fixture
 * bars through a controller to a plot on a host with a hub, choose an indicator by its flag with
 * SetQuota, and read back the graphs, bars, axes and logged legends. Container, controller and log
 * are declared before the host, because the host owns the plot and locals die in reverse order.
 * The flag decides both what is drawn and which title the legend gets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "PaneHosts.h"
#include "marketviews/panes/QuotaWidgets.h"

namespace {

using namespace charttest;
using namespace panetest;

// Each item carries its index three times, as name, value and red share, so a test can tell which
// item a label shows: item 2 reads "L2: 2" in QColor(20, 0, 0).
QuotaLegend LegendOf(int items, std::uint64_t divisor = 1) {
  QuotaLegend legend;
  legend.title = QStringLiteral("T");
  legend.divisor = divisor;
  for (int i = 0; i < items; ++i) {
    QuotaLegendItem item;
    item.name = QStringLiteral("L%1").arg(i);
    item.value = i;
    item.has_value = true;
    item.color = QColor(10 * i, 0, 0);
    legend.items.push_back(item);
  }
  return legend;
}

TEST(LegendBar, ItemTexts) {
  struct Case {
    double value;
    bool has_value;
    std::uint64_t divisor;
    const char* text;
  };
  const Case cases[] = {
      {0.0004, true, 1, "NAME: 0"},
      {12.345, true, 1, "NAME: 12.35"},
      {2345678.9, true, 1, "NAME: 2.34568e+06"},
      {-0.2, true, 1, "NAME: -0.2"},
      {0, false, 1, "NAME:"},
      {25000, true, 10000, "NAME: 2.5"},
      // A legend that never set a divisor shows the values as they are.
      {12.345, true, 0, "NAME: 12.35"},
  };
  for (const Case& c : cases) {
    QuotaLegendItem item;
    item.name = QStringLiteral("NAME");
    item.value = c.value;
    item.has_value = c.has_value;
    EXPECT_EQ(LegendLine::ItemText(item, c.divisor).toStdString(), c.text) << c.value << " / " << c.divisor;
  }
  // A new legend starts with divisor 0, so the zero row in the table above is the state of any
  // legend nobody has set up. ItemText has to treat it as 1 and not divide by it.
  QuotaLegend fresh;
  EXPECT_EQ(fresh.divisor, 0u);
}

TEST(LegendBar, FewerItemsHideLabelsAndMoreReuseThem) {
  KKBarWidget bar({}, nullptr);
  bar.SetLegendVisible(false);  // before any legend: nothing to hide
  bar.show();
  bar.SetLegend(LegendOf(5));
  ASSERT_EQ(bar.ItemLabels().size(), 5);
  // The list holds pointers, so the comparisons below check that the very same label objects are
  // kept, not just that their number is right.
  const QList<QLabel*> labels = bar.ItemLabels();
  bar.SetLegend(LegendOf(3));
  EXPECT_EQ(bar.ItemLabels(), labels) << "no labels made or dropped";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(labels[i]->isVisible(), i < 3) << i;
  // The third label is the last one still in use. Its text and colour must come from the new
  // legend of three items, where the red share is 10 * 2 = 20.
  EXPECT_EQ(labels[2]->text(), QStringLiteral("L2: 2"));
  EXPECT_EQ(labels[2]->palette().color(QPalette::WindowText), QColor(20, 0, 0));
  bar.SetLegend(LegendOf(5));
  EXPECT_EQ(bar.ItemLabels(), labels);
  for (QLabel* l : labels) EXPECT_TRUE(l->isVisible());
  EXPECT_EQ(bar.TitleLabel()->text(), QStringLiteral("T"));
  EXPECT_EQ(bar.TitleLabel()->palette().color(QPalette::WindowText), QColor(204, 204, 204));
  bar.SetLegendVisible(false);
  EXPECT_FALSE(bar.TitleLabel()->isVisible());
  EXPECT_FALSE(labels[0]->isVisible());
}

// Long legends on a narrow and on a wide line: texts never lie over each
// other or over the buttons and stay inside the line; where there is room
// each is whole.
TEST(LegendBar, TextsNeverOverlapAndAreWholeWhereThereIsRoom) {
  QuotaLegend ma;
  ma.title = QStringLiteral("MA(5,10,20,30)");
  ma.divisor = 1;
  const double values[] = {18.77, 18.93, 19.215, 20.5};
  const char* names[] = {"MA5", "MA10", "MA20", "MA30"};
  for (int i = 0; i < 4; ++i) {
    QuotaLegendItem item;
    item.name = QString::fromLatin1(names[i]);
    item.value = values[i];
    item.has_value = true;
    ma.items.push_back(item);
  }
  QuotaLegend vol;
  vol.title = QStringLiteral("VOL");
  vol.divisor = 1;
  for (const char* name : {"VOLUME", "MAVOL5", "MAVOL10", "MAVOL20"}) {
    QuotaLegendItem item;
    item.name = QString::fromLatin1(name);
    item.value = 123456789.12;
    item.has_value = true;
    vol.items.push_back(item);
  }
  struct Case {
    int width;
    bool whole;
  } cases[] = {{280, false}, {450, false}, {1400, true}};
  for (const Case& c : cases) {
    KKBarWidget kbar({}, nullptr);
    QuotaBarWidget qbar({}, nullptr);
    kbar.SetLegend(ma);
    qbar.SetLegend(vol);
    // The two bars are handled through their common base LegendLine. The element type is spelled
    // out because a braced list of two different pointer types has none of its own to deduce.
    for (LegendLine* bar : std::initializer_list<LegendLine*>{&kbar, &qbar}) {
      bar->resize(c.width, 25);
      bar->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
      // Runs the pending layout now. Without it the geometries read below could still be those
      // from before the resize.
      bar->layout()->activate();
      QList<QLabel*> labels{bar->TitleLabel()};
      labels += bar->ItemLabels();
      QList<QRect> taken;
      // A button may sit in a child widget, and its geometry is then relative to that child.
      // Mapping it to the bar gives the same coordinates as the labels, which the intersection
      // test needs.
      for (QPushButton* button : bar->findChildren<QPushButton*>()) taken << button->geometry().translated(button->parentWidget()->mapTo(bar, QPoint(0, 0)));
      for (QLabel* label : labels) {
        if (!label->isVisible()) continue;  // a title the line had no room for
        const QRect r = label->geometry();
        const QString text = label->text();
        EXPECT_GE(r.left(), 0) << text.toStdString();
        EXPECT_LE(r.right(), c.width - 1) << c.width << " " << text.toStdString();
        for (const QRect& other : taken) EXPECT_FALSE(r.intersects(other)) << c.width << " " << text.toStdString();
        // Added only after the check, so that a label is compared with the buttons and the labels
        // before it but not with itself.
        taken << r;
        const int advance = label->fontMetrics().horizontalAdvance(text);
        if (c.whole) { EXPECT_GE(r.width(), advance) << c.width << " " << text.toStdString(); }
      }
      bar->hide();
    }
  }
}

TEST(LegendItems, ValuesAtTheKey) {
  // Points at keys -2, -1, 0 with values 1, 2, 3; "gap" lacks key -1.
  const std::vector<stock::QuotaSeries> series = {Series("DIF", {{-2, 1}, {-1, 2}, {0, 3}}),
                                                  Series("gap", {{-2, 1}, {0, 3}})};
  // Trace for "gap", which has two points: at key -1 the search starts from -1.5 and finds the
  // point at 0, hence 3. At key -2 it would start from -2.5, farther back than two points reach,
  // so there is no value although a point stands at -2. "DIF" has three points and still gives 1
  // there.
  struct Case {
    double key;
    bool dif_has;
    double dif;
    bool gap_has;
    double gap;
  };
  // key - 0.5 must lie within as many keys as the series has points.
  const Case cases[] = {{0, true, 3, true, 3},   {-1, true, 2, true, 3},      {-2, true, 1, false, 0},
                        {-5, false, 0, false, 0}, {kNoPositionKey, false, 0, false, 0}};
  for (const Case& c : cases) {
    std::list<QuotaLegendItem> items;
    FillLegendItems(series, c.key, items);
    ASSERT_EQ(items.size(), 2u);
    const QuotaLegendItem& dif = items.front();
    const QuotaLegendItem& gap = items.back();
    EXPECT_EQ(dif.has_value, c.dif_has) << c.key;
    EXPECT_EQ(gap.has_value, c.gap_has) << c.key;
    if (c.dif_has) {
      EXPECT_EQ(dif.value, c.dif) << c.key;
    }
    if (c.gap_has) {
      EXPECT_EQ(gap.value, c.gap) << c.key;
    }
    EXPECT_EQ(dif.name, QStringLiteral("DIF"));
    EXPECT_EQ(dif.color, QColor(255, 138, 25));
    EXPECT_EQ(gap.color, QColor(204, 204, 204));
  }
}

TEST(LegendItems, ColoursAndTitles) {
  EXPECT_EQ(QuotaColor("MAVOL20"), QColor(168, 22, 222));
  EXPECT_EQ(QuotaColor("MA30"), QColor(117, 250, 117));
  EXPECT_EQ(QuotaColor("VOL"), QColor(255, 204, 51));
  // The lower-case name gets the same grey as the unknown name "gap" in the test above.
  EXPECT_EQ(QuotaColor("ma5"), QColor(204, 204, 204));
  EXPECT_EQ(QuotaTitle(1), QStringLiteral("MACD(12,26,9)"));
  EXPECT_EQ(QuotaTitle(128), QStringLiteral("unknow"));
  EXPECT_EQ(QuotaTitle(0), QStringLiteral("unknow"));
}

// An indicator pane on a host with a hub, over fixture bars.
struct Pane {
  explicit Pane(int bars = 150) : controller(&container), host(1) {
    container.SetSymbol(L"sh600000");
    container.SetPeriod(1);
    StockKLineData data = DailyBars(bars);
    // Scaling by 100 lifts the volumes to 10000 and more, so that the MAVOL legend needs the
    // divisor 10000 instead of 1.
    for (KLineItem& bar : data.bars) bar.vol *= 100;  // 10 000 .. 24 900 lots
    container.Update(data);
    host.resize(600, 200);
    host.hub.SetKLineContainer(&container);
    plot = new KQuotaPlot(log.Callback(), &controller, &host);
    plot->setGeometry(0, 0, 600, 200);
    // Bars lie at the keys -(bars - 1) .. 0. With 150 bars the range is -149.5 .. 0.5, which
    // leaves half a key of room on either side of the first and the last bar.
    host.hub.SetRange(QCPRange(-bars + 0.5, 0.5));
  }
  // The controller outlives the host and so the plot.
  FixtureContainer container;
  PtrKController controller;
  // The plot's callback holds a pointer to this log, so the log is declared before the host and
  // dies after the plot.
  LegendLog log;
  TestHost host;
  // Owned by the host as a child widget. A test may delete it early: Qt then takes it out of the
  // host's children, and it is not freed twice.
  KQuotaPlot* plot;
};

TEST(QuotaPane, MacdSplitsItsBarsIntoRedAndGreenImpulses) {
  Pane pane;
  pane.container.macd = {Series("DIF", {{-2, 0.1}, {-1, 0.2}, {0, 0.3}}),
                         Series("DEA", {{-2, 0.0}, {-1, 0.1}, {0, 0.1}}),
                         Series("MACD", {{-2, 0.5}, {-1, -0.2}, {0, 0}})};
  ShowAndSettle(&pane.host);
  pane.plot->SetQuota(1);
  QCustomPlot* p = pane.plot;
  EXPECT_EQ(p->graph(0)->lineStyle(), QCPGraph::lsLine);
  EXPECT_EQ(p->graph(0)->pen().color(), QColor(255, 138, 25));
  EXPECT_EQ(p->graph(1)->pen().color(), QColor(21, 109, 255));
  EXPECT_EQ(p->graph(2)->lineStyle(), QCPGraph::lsImpulse);
  EXPECT_EQ(p->graph(2)->pen().color(), QColor(255, 0, 0));
  // Of the values 0.5, -0.2 and 0 only the positive one is red. The zero goes with the negative
  // one to graph 3, which therefore holds two points.
  ASSERT_EQ(p->graph(2)->data()->size(), 1);
  EXPECT_EQ(p->graph(2)->data()->at(0)->key, -2);
  EXPECT_EQ(p->graph(3)->lineStyle(), QCPGraph::lsImpulse);
  EXPECT_EQ(p->graph(3)->pen().color(), QColor(0, 255, 0));
  EXPECT_EQ(p->graph(3)->data()->size(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(p->graph(i)->visible()) << i;
  ASSERT_FALSE(pane.log.legends.empty());
  EXPECT_EQ(pane.log.legends.back().title, QStringLiteral("MACD(12,26,9)"));
  EXPECT_EQ(pane.log.legends.back().items.size(), 3u);
}

TEST(QuotaPane, LinesVolumesAndUnknownFlags) {
  Pane pane;
  ShowAndSettle(&pane.host);
  QCustomPlot* p = pane.plot;

  pane.plot->SetQuota(2);  // KDJ: three lines
  EXPECT_TRUE(p->graph(2)->visible());
  EXPECT_FALSE(p->graph(2)->data()->isEmpty());
  EXPECT_EQ(p->graph(2)->pen().color(), QColor(168, 22, 222));
  EXPECT_FALSE(p->graph(3)->visible());

  // MAVOL over volumes 10000 .. 24900: bars, three lines, divisor 10000, floor 0.
  pane.plot->SetQuota(1024);
  ASSERT_NE(pane.plot->UpBars(), nullptr);
  ASSERT_NE(pane.plot->DownBars(), nullptr);
  EXPECT_TRUE(pane.plot->UpBars()->visible());
  EXPECT_EQ(pane.plot->UpBars()->brush().color(), QColor(255, 55, 88));
  EXPECT_EQ(pane.plot->DownBars()->brush().color(), QColor(8, 243, 179));
  // In QCustomPlot's default order the "grid" layer is painted before "main", so lines on the main
  // layer stay visible over the volume bars.
  EXPECT_EQ(pane.plot->UpBars()->layer()->name(), QStringLiteral("grid"));
  EXPECT_FALSE(p->graph(3)->visible());
  EXPECT_GE(pane.plot->Rect()->axis(QCPAxis::atLeft)->range().lower, 0);
  ASSERT_FALSE(pane.log.legends.empty());
  EXPECT_EQ(pane.log.legends.back().divisor, 10000u);
  EXPECT_EQ(pane.log.legends.back().title, QStringLiteral("MAVOL(5,10,20)"));
  QCPBars* up = pane.plot->UpBars();

  // Emptied first, so that the size of 1 below proves that an unknown flag still sends exactly one
  // legend, with no items, to replace the old one.
  pane.log.legends.clear();
  pane.plot->SetQuota(128);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(p->graph(i)->visible()) << i;
  // The bars are hidden and not deleted, which is why this pointer may still be used and is found
  // again when MAVOL returns.
  EXPECT_FALSE(up->visible());
  ASSERT_EQ(pane.log.legends.size(), 1u);
  EXPECT_EQ(pane.log.legends[0].title, QStringLiteral("unknow"));
  EXPECT_TRUE(pane.log.legends[0].items.empty());

  pane.plot->SetQuota(1024);
  EXPECT_EQ(pane.plot->UpBars(), up) << "the bars are made once";
}

// The bounds differ: 10000 itself keeps divisor 1 and 10001 is the first to take 10000, while 1e8
// takes 100000000 at once. The sign counts, so -5e9 stays at 1 despite its size.
TEST(QuotaPane, DivisorFollowsTheLargestValue) {
  struct Case {
    double value;
    std::uint64_t divisor;
  };
  for (const Case& c : {Case{-5e9, 1}, Case{10000, 1}, Case{10001, 10000}, Case{1e8, 100000000}}) {
    EXPECT_EQ(KQuotaPlot::LegendDivisor({Series("X", {{0, c.value}})}), c.divisor) << c.value;
  }
}

TEST(QuotaPane, APaneThatGoesLeavesTheHub) {
  Pane pane;
  ShowAndSettle(&pane.host);
  pane.plot->ShowLayerItems(kItemCrossLine);
  ASSERT_EQ(pane.host.hub.LayerCount(), 1);
  delete pane.plot;
  EXPECT_EQ(pane.host.hub.LayerCount(), 0);
  EXPECT_EQ(pane.host.hub.CrossLineObserverCount(), 0u);
  EXPECT_EQ(pane.controller.Observers(), 0u);
  // Both calls notify whatever is still registered with the hub. An entry left behind by the
  // deleted plot would be called here on freed memory.
  pane.host.hub.ShowCrossLine(true);
  pane.host.hub.SetRange(QCPRange(-20.5, 0.5));
}

TEST(QuotaWidget, ForwardsLegendsAndTheCloseButton) {
  FixtureContainer container;
  container.SetSymbol(L"sh600000");
  container.SetPeriod(1);
  container.Update(DailyBars(150));
  PtrKController controller(&container);
  TestHost host(1);
  int closed = 0;
  auto* pane = new KQuotaWidget([&](int flag) { closed = flag; }, &controller, &host, nullptr);
  pane->setGeometry(0, 0, 600, 200);
  ShowAndSettle(&host);
  pane->SetQuota(2);
  EXPECT_EQ(pane->Bar()->TitleLabel()->text(), QStringLiteral("KDJ(9,3,3)"));
  EXPECT_EQ(pane->Bar()->ItemLabels().size(), 3);
  EXPECT_EQ(pane->objectName(), QStringLiteral("quota_widget"));
  auto* close = pane->Bar()->findChild<QPushButton*>(QStringLiteral("quota_close"));
  ASSERT_NE(close, nullptr);
  close->click();
  // The callback gets the flag last given to SetQuota, 2 here, so the owner knows which indicator
  // to close.
  EXPECT_EQ(closed, 2);

  // Calling an empty std::function throws std::bad_function_call, so the widget has to test its
  // callback before the call. This widget has no parent either and lives on the stack.
  KQuotaWidget orphan({}, &controller, nullptr, nullptr);
  orphan.OnBarClicked(1, false);  // no callback: nothing happens
}

}  // namespace
