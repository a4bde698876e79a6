#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "ChartHosts.h"
#include "marketviews/charts/CrossLine.h"
#include "marketviews/charts/CurrentLine.h"
#include "marketviews/charts/InfoBlock.h"

namespace {

// The hint QCustomPlot's paint buffers draw with: deprecated in this Qt,
// but still in force there.
void SetPaintBufferHints(QPainter* painter) {
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  painter->setRenderHint(QPainter::HighQualityAntialiasing);
  QT_WARNING_POP
}

using namespace charttest;

// The rect spans x 70..549 (480 px) and y 0..279 of a 620x300 plot; keys
// [-119.5, 0.5] give 4 px a key, so key k sits at 70 + (k + 119.5) * 4.
constexpr int kRectLeft = 70, kRectRight = 549;

int KeyPixel(double key) { return static_cast<int>(70 + (key + 119.5) * 4); }

// A K-line chart of 360 bars (closes 10.1 .. 46.0) on a host with a hub.
struct KChart {
  KChart() : host(1) {
    controller.Fill(360);
    host.resize(620, 300);
    host.hub.SetKLineContainer(&controller.container);
    plot = new TestPlot(&host, &controller, nullptr);
    plot->setGeometry(0, 0, 620, 300);
    plot->key_axis->SetKeyLimits(QCPRange(-359, 0));
    plot->key_axis->SetRange(-119.5, 0.5);
    plot->left->setRange(10, 50);
    plot->right->setRange(10, 50);
    host.hub.SetRange(QCPRange(-119.5, 0.5));
    ShowAndSettle(&host);
  }
  void MouseAt(int x, int y) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), plot->mapToGlobal(QPoint(x, y)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
  }
  QImage Image(const char* name) {
    const QImage image = Grab(plot);
    KeepGrab(image, QString::fromLatin1(name));
    return image;
  }

  FakeKController controller;
  TestHost host;
  TestPlot* plot;
};

// A minute chart of one day (prices 10.000 .. 10.241, previous close 10).
struct TChart {
  TChart() : host(0) {
    controller.container.Update({MinuteDay(20240517)});
    host.resize(620, 300);
    host.hub.SetTLineContainer(&controller.container);
    plot = new TestPlot(&host, nullptr, &controller);
    plot->setGeometry(0, 0, 620, 300);
    plot->xAxis->setRange(-241.5, 0.5);
    plot->left->setRange(9.7, 10.3);
    plot->right->setRange(9.7, 10.3);
    host.hub.SetRange(QCPRange(-241.5, 0.5));
    ShowAndSettle(&host);
  }
  FakeTController controller;
  TestHost host;
  TestPlot* plot;
};

TEST(ItemLayerTest, OneItemPerFlagOfTheTable) {
  KChart chart;
  CustomLayer* layer = chart.plot->layer;
  const struct {
    int flag;
    std::function<bool(QCPLayerable*)> is;
    bool observes_data;
  } cases[] = {
      {1, [](QCPLayerable* i) { return dynamic_cast<CrossLine*>(i) && !dynamic_cast<KCrossLine*>(i); }, false},
      {2, [](QCPLayerable* i) { return dynamic_cast<TCrossLineLabel*>(i) != nullptr; }, false},
      {4, [](QCPLayerable* i) { return dynamic_cast<KCrossLineLabel*>(i) != nullptr; }, true},
      {16, [](QCPLayerable* i) { return dynamic_cast<KCurrentLine*>(i) != nullptr; }, true},
      {128, [](QCPLayerable* i) { return dynamic_cast<TInfoBlock*>(i) != nullptr; }, false},
      {256, [](QCPLayerable* i) { return dynamic_cast<KInfoBlock*>(i) != nullptr; }, true},
      {1024, [](QCPLayerable* i) { return dynamic_cast<TCrossLine*>(i) != nullptr; }, false},
      {2048, [](QCPLayerable* i) { return dynamic_cast<KCrossLine*>(i) != nullptr; }, true},
  };
  for (const auto& c : cases) {
    const std::size_t hub_before = chart.host.hub.CrossLineObserverCount();
    const std::size_t data_before = chart.controller.Observers();
    chart.plot->ShowLayerItems(c.flag);
    chart.plot->ShowLayerItems(c.flag);  // shown twice: still one
    ASSERT_EQ(layer->Items(c.flag).size(), 1) << c.flag;
    QCPLayerable* item = layer->Items(c.flag).first();
    EXPECT_TRUE(c.is(item)) << c.flag;
    const bool follows = dynamic_cast<CrossLineObserver*>(item) != nullptr;
    EXPECT_EQ(chart.host.hub.CrossLineObserverCount(), hub_before + (follows ? 1 : 0)) << c.flag;
    EXPECT_EQ(chart.controller.Observers(), data_before + (c.observes_data ? 1 : 0)) << c.flag;
    EXPECT_EQ(item->layer()->name(), c.flag == 16 ? "overlay" : "customlayer") << c.flag;

    chart.plot->HideLayerItems(c.flag);
    EXPECT_TRUE(layer->Items(c.flag).isEmpty());
    EXPECT_EQ(chart.host.hub.CrossLineObserverCount(), hub_before) << c.flag;
    EXPECT_EQ(chart.controller.Observers(), data_before) << c.flag;
  }

  chart.plot->ShowLayerItems(32 | 64 | 512);
  for (int flag : {32, 64, 512}) EXPECT_TRUE(layer->Items(flag).isEmpty());
  EXPECT_EQ(layer->GetFlags(), 32 | 64 | 512);
}

TEST(ItemLayerTest, MinuteCurrentLineWaitsForItsGraph) {
  TChart chart;
  CustomLayer* layer = chart.plot->layer;
  chart.plot->ShowLayerItems(kItemTCurrentLine);
  EXPECT_TRUE(layer->Items(kItemTCurrentLine).isEmpty());
  QCPGraph* graph = chart.plot->addGraph(chart.plot->xAxis, chart.plot->right);
  graph->setName(QStringLiteral("GRAPH_TIME"));
  EXPECT_EQ(layer->FindGraph(QStringLiteral("GRAPH_TIME")), graph);
  layer->UpdateItems();
  ASSERT_EQ(layer->Items(kItemTCurrentLine).size(), 1);
  EXPECT_EQ(chart.controller.Observers(), 1u);
}

TEST(ItemLayerTest, MouseSnapsToTheWholeKeyAndLeavingTheRectHides) {
  KChart chart;
  CrossRecorder cross;
  chart.host.hub.AttachCrossLine(&cross);
  ASSERT_EQ(chart.plot->xAxis->pixelToCoord(534), -3.5);
  chart.MouseAt(534, 100);
  ASSERT_EQ(cross.calls.size(), 1u);
  EXPECT_EQ(cross.calls[0].first, -4);
  EXPECT_EQ(chart.plot->mapFromGlobal(cross.calls[0].second), QPoint(KeyPixel(-4), 100));
  EXPECT_TRUE(chart.plot->layer->visible());
  EXPECT_EQ(chart.host.hub.CurrentKey(), -4);

  chart.MouseAt(30, 100);  // left of the rect
  EXPECT_FALSE(chart.plot->layer->visible());
  EXPECT_EQ(chart.host.hub.CurrentKey(), kNoPositionKey);
  chart.host.hub.DetachCrossLine(&cross);
}

TEST(ItemLayerTest, FreshItemKnowsNoPositionAndMapsTheMouse) {
  KChart chart;
  chart.plot->ShowLayerItems(kItemKCrossLine);
  auto* line = dynamic_cast<KCrossLine*>(chart.plot->layer->Items(kItemKCrossLine).first());
  EXPECT_EQ(line->Key(), kNoPositionKey);
  EXPECT_EQ(line->Position(), QPoint(-1, -1));
  line->OnUpdate2(-7, QPoint(-1, -1));
  EXPECT_EQ(line->Position(), QPoint(-1, -1));
  line->OnUpdate2(-7, chart.plot->mapToGlobal(QPoint(40, 50)));
  EXPECT_EQ(line->Position(), QPoint(40, 50));
  EXPECT_EQ(line->DashPattern(), (QVector<qreal>{3, 4, 9, 4}));
}

// Lengths of the runs of lit and dark pixels along a row.
void Runs(const QImage& image, int y, int from, int to, std::vector<int>& lit, std::vector<int>& dark) {
  int run = 0;
  bool on = false;
  for (int x = from; x <= to; ++x) {
    const bool now = Near(image.pixelColor(x, y), 204, 204, 204, 60);
    if (x > from && now != on) {
      (on ? lit : dark).push_back(run);
      run = 0;
    }
    on = now;
    ++run;
  }
}

TEST(CrossLineTest, DashedLinesAndBoxedLabelsUnderTheMouse) {
  KChart chart;
  chart.plot->ShowLayerItems(kItemKCrossLine | kItemKCrossLineLabel);
  chart.MouseAt(534, 100);
  const QImage image = chart.Image("crossline");
  const int x = KeyPixel(-4);

  // Dashes 3, 4, 9, 4 pen widths of 1.5 px: runs near 4.5 and 13.5, gaps near 6.
  std::vector<int> lit, dark;
  Runs(image, 100, kRectLeft + 2, kRectRight - 30, lit, dark);
  ASSERT_GE(lit.size(), 10u);
  bool short_dash = false, long_dash = false;
  for (std::size_t i = 1; i + 1 < lit.size(); ++i) {
    EXPECT_TRUE((lit[i] >= 4 && lit[i] <= 6) || (lit[i] >= 13 && lit[i] <= 15)) << lit[i];
    short_dash |= lit[i] <= 6;
    long_dash |= lit[i] >= 13;
  }
  EXPECT_TRUE(short_dash && long_dash);
  for (std::size_t i = 1; i + 1 < dark.size(); ++i) EXPECT_TRUE(dark[i] >= 5 && dark[i] <= 7) << dark[i];
  // The vertical line, dashed too, through the key's pixel.
  const int vertical = CountColour(image, QRect(x, 0, 2, 280), 204, 204, 204, 60);
  EXPECT_GT(vertical, 100);
  EXPECT_LT(vertical, 2 * 280);

  // Value boxes 62x20 about the mouse height, filled (35,39,45).
  const struct {
    QRect box;
  } boxes[] = {{QRect(kRectLeft - 63, 90, 62, 20)}, {QRect(kRectRight + 2, 90, 62, 20)}};
  for (const auto& b : boxes) {
    const QRect inner = b.box.adjusted(1, 1, -1, -1);
    EXPECT_GT(CountColour(image, inner, 35, 39, 45), inner.width() * inner.height() / 2) << b.box.x();
    EXPECT_EQ(CountColour(image, b.box.adjusted(-3, 0, -b.box.width() - 1, 0), 35, 39, 45), 0) << b.box.x();
    EXPECT_EQ(CountColour(image, b.box.adjusted(b.box.width() + 1, 0, 3, 0), 35, 39, 45), 0) << b.box.x();
  }
  // The date box 80x16 at the bottom edge.
  const QRect date_box(x - 40, 299 - 16, 80, 16);
  EXPECT_GT(CountColour(image, date_box.adjusted(1, 1, -1, -1), 35, 39, 45), 78 * 14 / 2);
  EXPECT_EQ(CountColour(image, QRect(x - 44, 284, 3, 14), 35, 39, 45), 0);
  EXPECT_EQ(CountColour(image, QRect(x + 42, 284, 3, 14), 35, 39, 45), 0);
}

TEST(CrossLineTest, KeyboardPutsKLineLabelsAtTheClose) {
  KChart chart;
  chart.plot->ShowLayerItems(kItemKCrossLine | kItemKCrossLineLabel);
  chart.host.hub.MoveLeft();  // the newest bar, close 46.0
  const QImage image = Grab(chart.plot);
  const int y = static_cast<int>(chart.plot->left->coordToPixel(46.0));
  EXPECT_GT(CountColour(image, QRect(kRectLeft - 62, y - 9, 60, 18), 35, 39, 45), 60 * 18 / 2);
  EXPECT_GT(CountColour(image, QRect(kRectRight + 3, y - 9, 60, 18), 35, 39, 45), 60 * 18 / 2);
  EXPECT_GT(CountColour(image, QRect(kRectLeft, y, 400, 2), 204, 204, 204, 60), 150);
  EXPECT_GT(CountColour(image, QRect(KeyPixel(0) - 39, 284, 78, 14), 35, 39, 45), 0);
}

// Two panes in one plot: the vertical line crosses both, the horizontal
// line and the value labels stay in the pane under the mouse.
TEST(CrossLineTest, HorizontalLineOnlyInThePaneUnderTheMouse) {
  KChart chart;
  chart.plot->rect->setMargins(QMargins(70, 0, 70, 0));
  auto* pane = new QCPAxisRect(chart.plot, true);
  chart.plot->plotLayout()->addElement(1, 0, pane);
  pane->setAutoMargins(QCP::msNone);
  pane->setMargins(QMargins(70, 0, 70, 20));
  pane->axis(QCPAxis::atBottom)->setRange(chart.plot->xAxis->range());
  chart.plot->ShowLayerItems(kItemKCrossLine | kItemKCrossLineLabel);
  chart.plot->replot();
  const QRect top = chart.plot->rect->rect(), bottom = pane->rect();
  ASSERT_LT(top.bottom(), bottom.top());
  const int mouse_y = bottom.top() + 30;
  chart.MouseAt(534, mouse_y);
  const QImage image = Grab(chart.plot);
  KeepGrab(image, QStringLiteral("twopanes"));
  const int x = KeyPixel(-4);
  EXPECT_GT(CountColour(image, QRect(x, top.top(), 2, top.height()), 204, 204, 204, 60), top.height() / 3);
  EXPECT_GT(CountColour(image, QRect(x, bottom.top(), 2, bottom.height()), 204, 204, 204, 60), bottom.height() / 3);
  EXPECT_GT(CountColour(image, QRect(kRectLeft, mouse_y, 400, 2), 204, 204, 204, 60), 150);
  // Nothing else of the crosshair in the upper pane (left of the vertical line).
  EXPECT_EQ(CountColour(image, QRect(kRectLeft, top.top() + 5, x - 10 - kRectLeft, top.height() - 10), 204, 204, 204, 60), 0);
  // The K-line value labels belong to the first pane only.
  EXPECT_EQ(CountColour(image, QRect(0, mouse_y - 9, kRectLeft, 18), 35, 39, 45), 0);
}

TEST(CrossLineTest, MinuteKeyBoxAndKeyboardLabelsAtThePrice) {
  TChart chart;
  chart.plot->ShowLayerItems(kItemTCrossLine | kItemTCrossLineLabel);
  chart.host.hub.SetCurrentX(-141, QPoint(-1, -1));  // minute 100: price 10.100
  chart.host.hub.ShowCrossLine(true);
  const QImage image = Grab(chart.plot);
  KeepGrab(image, QStringLiteral("tcrossline"));
  const int x = static_cast<int>(chart.plot->xAxis->coordToPixel(-141));
  const int y = static_cast<int>(chart.plot->left->coordToPixel(10.1));
  // The key box is 40 wide; the value boxes stand at the price.
  EXPECT_GT(CountColour(image, QRect(x - 19, 284, 38, 14), 35, 39, 45), 0);
  EXPECT_EQ(CountColour(image, QRect(x - 24, 284, 3, 14), 35, 39, 45), 0);
  EXPECT_GT(CountColour(image, QRect(kRectLeft - 62, y - 9, 60, 18), 35, 39, 45), 60 * 18 / 2);
  EXPECT_GT(CountColour(image, QRect(kRectRight + 3, y - 9, 60, 18), 35, 39, 45), 60 * 18 / 2);
  // The horizontal line at the price.
  EXPECT_GT(CountColour(image, QRect(kRectLeft, y, 480, 2), 204, 204, 204, 60), 200);

  // A minute without data: only the vertical line, no boxes.
  chart.host.hub.SetCurrentX(0, QPoint(-1, -1));
  chart.controller.container.Update({MinuteDay(20240520, 100)});
  const QImage empty = Grab(chart.plot);
  EXPECT_EQ(CountColour(empty, QRect(0, 0, 620, 300), 35, 39, 45), 0);
}

// The plot as its buffers hold it now, without a replot first.
QImage Shown(QCustomPlot* plot) { return plot->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A crosshair move redraws only where the items were and are; what it leaves
// on screen is what a full replot draws at the same place.  One chart follows
// every step, the other takes each step fresh and a full replot after it.
TEST(ItemLayerTest, MoveShowsWhatAFullReplotShows) {
  enum Kind { kMouse, kLeft, kRight };
  const struct {
    Kind kind;
    int x, y;
  } steps[] = {
      {kMouse, KeyPixel(-100), 100},       // block on the right
      {kMouse, KeyPixel(-90), 140},        // a move on that side
      {kMouse, KeyPixel(-10), 60},         // block goes left
      {kMouse, KeyPixel(-10), 250},        // same key, lower, near the date box
      {kMouse, kRectRight - 1, 10},        // at the rect's edge, over the block's place
      {kLeft, 0, 0},                       // keyboard: the labels stand at the close
      {kLeft, 0, 0},
      {kMouse, kRectLeft - 20, 100},       // out of the rect: hidden
      {kMouse, KeyPixel(-60), 180},        // and back
      {kRight, 0, 0},
  };
  const int items = kItemKCrossLine | kItemKCrossLineLabel | kItemKInfoBlock;
  KChart moved;
  moved.plot->ShowLayerItems(items);
  for (const auto& step : steps) {
    KChart fresh;
    fresh.plot->ShowLayerItems(items);
    for (KChart* chart : {&moved, &fresh}) {
      if (step.kind == kMouse) {
        chart->MouseAt(step.x, step.y);
      } else if (chart == &moved) {
        step.kind == kLeft ? chart->host.hub.MoveLeft() : chart->host.hub.MoveRight();
      } else {
        // The fresh chart's crosshair at the same key, as from the keyboard.
        chart->host.hub.SetCurrentX(moved.host.hub.CurrentKey(), QPoint(-1, -1));
        chart->host.hub.ShowCrossLine(true);
      }
    }
    ASSERT_EQ(fresh.host.hub.CurrentKey(), moved.host.hub.CurrentKey()) << step.x;
    fresh.plot->replot(QCustomPlot::rpImmediateRefresh);
    const QImage after_move = Shown(moved.plot), after_replot = Shown(fresh.plot);
    EXPECT_TRUE(after_move == after_replot) << "step at " << step.x << "," << step.y;
    if (after_move != after_replot) {
      KeepGrab(after_move, QStringLiteral("move"));
      KeepGrab(after_replot, QStringLiteral("replot"));
    }
  }
}

// The dashed lines are put down from pictures drawn once: the same pixels as
// the lines drawn straight into the layer's buffer with the item's pen.
TEST(CrossLineTest, LinesMatchLinesDrawnStraight) {
  const QPoint mice[] = {{KeyPixel(-100), 100}, {KeyPixel(-30), 37}, {KeyPixel(-30), 250}};
  KChart chart;
  chart.plot->ShowLayerItems(kItemKCrossLine);
  const QImage bare = Shown(chart.plot);
  const auto* item = dynamic_cast<CrossLine*>(chart.plot->layer->Items(kItemKCrossLine).value(0));
  ASSERT_NE(item, nullptr);
  for (const QPoint& mouse : mice) {
    chart.MouseAt(mouse.x(), mouse.y());
    // As the layer's buffer is painted: transparent, with the buffer's hints
    // and the item's clip, then put over the rest of the plot.
    QImage layer(bare.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
      QCPPainter painter(&layer);
      SetPaintBufferHints(&painter);
      QPen pen(QColor(204, 204, 204, 255));
      pen.setWidthF(1.5);
      pen.setDashPattern(item->DashPattern());
      painter.setPen(pen);
      painter.setClipRect(chart.plot->viewport().translated(0, -1));
      const QRect r = chart.plot->rect->rect();
      const int x = KeyPixel(chart.host.hub.CurrentKey());
      painter.drawLine(QLineF(x + 0.75, r.top(), x + 0.75, r.bottom()));
      painter.drawLine(QLineF(r.left(), mouse.y(), r.right(), mouse.y()));
    }
    QImage straight = bare;
    QPainter(&straight).drawImage(0, 0, layer);
    EXPECT_TRUE(Shown(chart.plot) == straight) << mouse.x() << "," << mouse.y();
  }
}

// An item taken off the layer leaves nothing behind on the next move.
TEST(ItemLayerTest, HiddenItemIsGoneAfterTheNextMove) {
  const int items = kItemKCrossLine | kItemKCrossLineLabel | kItemKInfoBlock;
  KChart moved, fresh;
  for (KChart* chart : {&moved, &fresh}) chart->plot->ShowLayerItems(items);
  moved.MouseAt(KeyPixel(-100), 100);
  moved.plot->HideLayerItems(kItemKInfoBlock);
  fresh.plot->HideLayerItems(kItemKInfoBlock);
  for (KChart* chart : {&moved, &fresh}) chart->MouseAt(KeyPixel(-90), 120);
  fresh.plot->replot(QCustomPlot::rpImmediateRefresh);
  EXPECT_TRUE(Shown(moved.plot) == Shown(fresh.plot));
}

TEST(ItemLayerTest, MinuteMoveShowsWhatAFullReplotShows) {
  const int xs[] = {120, 130, 500, 540, 90};
  const int items = kItemTCrossLine | kItemTCrossLineLabel | kItemTInfoBlock;
  TChart moved;
  moved.plot->ShowLayerItems(items);
  for (int x : xs) {
    TChart fresh;
    fresh.plot->ShowLayerItems(items);
    for (TChart* chart : {&moved, &fresh}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, 120), chart->plot->mapToGlobal(QPoint(x, 120)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(chart->plot, &move);
    }
    fresh.plot->replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_TRUE(Shown(moved.plot) == Shown(fresh.plot)) << x;
  }
}

// The value labels' boxes are put down from a picture and their texts from
// kept glyphs: the same pixels as the box filled, framed and its text drawn
// with drawText, on either side, for a text running out of its box too,
// over a transparent layer and over the chart's background.
TEST(CrossLineTest, LabelBoxesMatchBoxesDrawnStraight) {
  const char* const texts[] = {"25.16", "-0.12", "4082209.72亿", "12.34%"};
  const QColor backgrounds[] = {Qt::transparent, QColor(20, 22, 23)};
  const QPointF at(80, 20);
  for (bool left : {true, false})
    for (const char* t : texts)
      for (const QColor& background : backgrounds) {
        const QString text = QString::fromUtf8(t);
        QFont font;
        font.setPixelSize(10);
        font.setBold(true);
        QImage kept(160, 40, QImage::Format_ARGB32_Premultiplied);
        kept.fill(background);
        QImage straight = kept;
        {
          QCPPainter p(&kept);
          SetPaintBufferHints(&p);
          p.setFont(font);
          left ? DrawLeftAxisLabel(&p, at, text) : DrawRightAxisLabel(&p, at, text);
        }
        {
          QCPPainter p(&straight);
          SetPaintBufferHints(&p);
          p.setFont(font);
          const QRectF box = left ? QRectF(at.x() - 63, at.y() - 10, 62, 20) : QRectF(at.x() + 2, at.y() - 10, 62, 20);
          p.fillRect(box, QColor(35, 39, 45));
          p.setPen(QColor(204, 204, 204));
          p.drawRect(box);
          p.drawText(box.translated(left ? -6 : 6, 0), (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
        }
        EXPECT_TRUE(kept == straight) << t << (left ? " left" : " right");
        if (kept != straight) {
          KeepGrab(kept, QStringLiteral("label-kept"));
          KeepGrab(straight, QStringLiteral("label-straight"));
        }
      }
}

TEST(AxisTextTest, ValuesAndPercents) {
  const struct {
    QString got;
    const char* want;
  } cases[] = {
      {FormatAxisValue(150000000, QCPRange(0, 250000000)), "1.50"},
      {FormatAxisValue(123456, QCPRange(0, 20000)), "12.35"},
      {FormatAxisValue(10.005, QCPRange(9, 11)), "10.01"},
      {FormatAxisPercent(9.9, QCPRange(9, 11)), "-1.00%"},
      {FormatAxisPercent(101.5, QCPRange(90, 110)), "1.50%"},
      {FormatAxisPercent(3, QCPRange(-1, 1)), "0.00%"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.want));
}

TEST(InfoBlockTest, BlockStandsAwayFromTheCrosshair) {
  const struct {
    int mouse_x;
    int left;
  } cases[] = {{KeyPixel(-100), kRectLeft + 480 - 115}, {KeyPixel(-10), kRectLeft}};
  for (const auto& c : cases) {
    KChart chart;
    chart.plot->ShowLayerItems(kItemKInfoBlock);
    chart.MouseAt(c.mouse_x, 100);
    const QImage image = chart.Image("kinfoblock");
    // Frame (83,83,83), 115 x 180 from y 1.
    EXPECT_GT(CountColour(image, QRect(c.left, 20, 1, 150), 83, 83, 83), 140) << c.mouse_x;
    EXPECT_GT(CountColour(image, QRect(c.left + 115, 20, 1, 150), 83, 83, 83), 140) << c.mouse_x;
    EXPECT_GT(CountColour(image, QRect(c.left + 10, 1, 100, 1), 83, 83, 83), 95) << c.mouse_x;
    EXPECT_GT(CountColour(image, QRect(c.left + 10, 181, 100, 1), 83, 83, 83), 95) << c.mouse_x;
    EXPECT_EQ(CountColour(image, QRect(c.left + 10, 183, 100, 1), 83, 83, 83), 0) << c.mouse_x;
  }
}

// An index's monthly amount, 4082209.72亿, is wider than the block's 59 px
// value column: the column and the block grow to hold every digit, on
// either side of the rect.
TEST(InfoBlockTest, TheWidestValueKeepsEveryDigit) {
  QFont value;
  value.setPixelSize(10);
  value.setBold(true);
  QFont caption;
  caption.setPixelSize(12);
  const int h = QFontMetrics(caption).height();
  const QString amount = QString::fromUtf8("4082209.72亿");
  const int advance = QFontMetrics(value).horizontalAdvance(amount);
  ASSERT_GT(advance, 59);
  const int width = 115 + advance - 59;
  const struct {
    int mouse_x;
    int left;
  } cases[] = {{KeyPixel(-100), kRectLeft + 480 - width}, {KeyPixel(-10), kRectLeft}};
  for (const auto& c : cases) {
    KChart chart;
    StockKLineData data = DailyBars(360);
    for (KLineItem& bar : data.bars) bar.amt = 408220972000000.0;
    chart.controller.container.Update(data);
    chart.plot->ShowLayerItems(kItemKInfoBlock);
    chart.MouseAt(c.mouse_x, 100);
    const QImage image = chart.Image("kinfoblock-wide");
    // The frame's two sides, the right one still on the rect's edge.
    EXPECT_GT(CountColour(image, QRect(c.left, 20, 1, 150), 83, 83, 83), 140) << c.mouse_x;
    EXPECT_GT(CountColour(image, QRect(c.left + width, 20, 1, 150), 83, 83, 83), 140) << c.mouse_x;
    // The 成交额 row (row 8), right of its caption: the value's ink spans
    // the whole text, inside the frame's margin.
    const int y = 8 + 8 * h;
    const int after_caption = c.left + 8 + QFontMetrics(caption).horizontalAdvance(QString::fromUtf8("成交额")) + 1;
    int first = -1, last = -1;
    for (int x = after_caption; x < c.left + width; ++x)
      for (int dy = 0; dy < h; ++dy)
        if (TextHue(image, QRect(x, y + dy, 1, 1)) == Hue::kGrey) {
          if (first < 0) first = x;
          last = x;
        }
    ASSERT_GE(first, 0) << c.mouse_x;
    EXPECT_GE(last - first + 1, advance - 4) << c.mouse_x;  // less the bearings
    EXPECT_LE(last, c.left + width - 8) << c.mouse_x;
  }
}

// The block's date and values are put down from kept glyphs: they look as
// the same texts drawn with drawText over the block's fill, on either side.
TEST(InfoBlockTest, TextsLookAsDrawnAsText) {
  QFont caption;
  caption.setPixelSize(12);
  QFont value = caption;
  value.setPixelSize(10);
  value.setBold(true);
  const int h = QFontMetrics(caption).height();
  const QString amount = QString::fromUtf8("4082209.72亿");
  const int advance = QFontMetrics(value).horizontalAdvance(amount);
  ASSERT_GT(advance, 59);
  const int width = 115 + advance - 59;
  const int lefts[] = {kRectLeft + 480 - width, kRectLeft};
  const int mice[] = {KeyPixel(-100), KeyPixel(-10)};
  for (int side = 0; side < 2; ++side) {
    KChart chart;
    StockKLineData data = DailyBars(360);
    for (KLineItem& bar : data.bars) bar.amt = 408220972000000.0;
    chart.controller.container.Update(data);
    chart.plot->ShowLayerItems(kItemKInfoBlock);
    chart.MouseAt(mice[side], 100);
    stock::KLineInfo info;
    ASSERT_TRUE(chart.controller.container.GetInfo(chart.host.hub.CurrentKey(), info));
    const QImage shown = Shown(chart.plot);
    const int left = lefts[side];
    const struct {
      QRect rect;   // where the text is drawn
      QRect inner;  // the part of it inside the frame
      int align;
      QFont font;
      QString text;
    } texts[] = {
        {QRect(left + 8, 8, width, h), QRect(left + 8, 8, width - 9, h), Qt::AlignLeft | Qt::AlignVCenter, caption,
         info.date},
        {QRect(left + 48, 8 + 8 * h, advance, h), QRect(left + 48, 8 + 8 * h, advance, h),
         Qt::AlignRight | Qt::AlignVCenter, value, amount},
    };
    for (const auto& t : texts) {
      ASSERT_FALSE(t.text.isEmpty());
      QImage plain = shown;
      {
        QPainter p(&plain);
        p.fillRect(t.inner, QColor(20, 22, 23));
        p.setClipRect(t.inner);
        p.setFont(t.font);
        p.setPen(QColor("#8fa2ad"));
        p.drawText(t.rect, t.align, t.text);
      }
      ASSERT_NE(CountColour(plain, t.inner, 20, 22, 23, 0), t.inner.width() * t.inner.height()) << side;
      int apart = 0;
      for (int y = t.inner.top(); y <= t.inner.bottom(); ++y)
        for (int x = t.inner.left(); x <= t.inner.right(); ++x) {
          const QColor a = shown.pixelColor(x, y), b = plain.pixelColor(x, y);
          if (std::abs(a.red() - b.red()) > 8 || std::abs(a.green() - b.green()) > 8 ||
              std::abs(a.blue() - b.blue()) > 8)
            ++apart;
        }
      EXPECT_EQ(apart, 0) << side << " " << t.text.toStdString();
    }
  }
}

TEST(InfoBlockTest, MinuteBlockColoursAgainstThePreviousClose) {
  TChart chart;
  chart.plot->ShowLayerItems(kItemTInfoBlock);
  auto* block = dynamic_cast<TInfoBlock*>(chart.plot->layer->Items(kItemTInfoBlock).first());
  const int h = QFontMetrics([] {
                  QFont f;
                  f.setPixelSize(12);
                  return f;
                }()).height();
  const struct {
    double key;
    Hue price;
  } cases[] = {{-241, Hue::kGrey}, {-141, Hue::kRed}};  // 10.000 = previous close, 10.100 above
  for (const auto& c : cases) {
    chart.host.hub.SetCurrentX(c.key, QPoint(-1, -1));
    chart.host.hub.ShowCrossLine(true);
    const QImage image = Grab(chart.plot);
    const int left = chart.plot->xAxis->coordToPixel(c.key) < 240 ? kRectLeft + 480 - 115 : kRectLeft;
    EXPECT_GT(CountColour(image, QRect(left, 20, 1, 100), 83, 83, 83), 90);
    EXPECT_GT(CountColour(image, QRect(left, 131, 50, 1), 83, 83, 83), 45);  // 130 high
    // The price row: grey-blue at the previous close, red above it.
    const QRect price(left + 48, 8 + h, 59, h);
    if (c.price == Hue::kGrey) {
      EXPECT_GT(CountColour(image, price, 0x8f, 0xa2, 0xad, 10), 0);
      EXPECT_NE(TextHue(image, price), Hue::kRed);
      EXPECT_NE(TextHue(image, price), Hue::kGreen);
    } else {
      EXPECT_EQ(TextHue(image, price), Hue::kRed);
    }
  }
  // No record at the key: nothing at all, not even the frame.
  block->OnUpdate2(5, QPoint(-1, -1));
  const QImage none = Grab(chart.plot);
  for (int left : {kRectLeft, kRectLeft + 480 - 115})
    EXPECT_EQ(CountColour(none, QRect(left, 20, 1, 100), 83, 83, 83), 0);
}

TEST(InfoBlockTest, ColourRule) {
  EXPECT_EQ(InfoValueColor(10.1, 10), QColor("#ff3758"));
  EXPECT_EQ(InfoValueColor(9.9, 10), QColor("#08f3b3"));
  EXPECT_EQ(InfoValueColor(10, 10), QColor("#8fa2ad"));
}

TEST(CurrentLineTest, DashedLineAndTagsAtTheLastClose) {
  KChart chart;
  chart.plot->ShowLayerItems(kItemKCurrentLine);
  ASSERT_EQ(chart.plot->layer->Items(kItemKCurrentLine).size(), 1);
  const QImage image = chart.Image("currentline");
  const int y = static_cast<int>(chart.plot->left->coordToPixel(chart.controller.container.GetLastClose()));
  EXPECT_GT(CountBlended(image, QRect(kRectLeft, y - 1, 480, 3), 255, 204, 51), 150);
  // Tags 60 x 16 pointing at the rect.
  EXPECT_GT(CountColour(image, QRect(kRectLeft - 59, y - 7, 8, 14), 255, 204, 51, 30), 8 * 14 / 2);
  EXPECT_EQ(CountColour(image, QRect(kRectLeft - 64, y - 8, 3, 16), 255, 204, 51, 30), 0);
  EXPECT_GT(CountColour(image, QRect(kRectRight + 52, y - 7, 8, 14), 255, 204, 51, 30), 8 * 14 / 2);
  EXPECT_EQ(CountColour(image, QRect(kRectRight + 62, y - 8, 3, 16), 255, 204, 51, 30), 0);
  EXPECT_EQ(CountColour(image, QRect(kRectLeft - 59, y - 12, 8, 3), 255, 204, 51, 30), 0);

  chart.plot->left->setRange(10, 40);  // the last close is off the range
  EXPECT_EQ(CountColour(Grab(chart.plot), QRect(0, 0, 620, 300), 255, 204, 51, 30), 0);
}

TEST(CurrentLineTest, MinuteTagShowsThePercentFromTheCentre) {
  TChart chart;
  QCPGraph* graph = chart.plot->addGraph(chart.plot->xAxis, chart.plot->left);
  graph->setName(QStringLiteral("GRAPH_TIME"));
  chart.plot->ShowLayerItems(kItemTCurrentLine);
  const QImage image = Grab(chart.plot);
  const int y = static_cast<int>(chart.plot->left->coordToPixel(10.241));
  EXPECT_GT(CountBlended(image, QRect(kRectLeft, y - 1, 480, 3), 255, 204, 51), 150);
  EXPECT_EQ(FormatAxisPercent(10.241, chart.plot->left->range()), "2.41%");
}

TEST(ItemLifetimeTest, PlotDyingFirstLeavesHubAndController) {
  FakeKController controller;
  controller.Fill(10);
  TestHost host(1);
  auto* plot = new TestPlot(&host, &controller, nullptr);
  plot->ShowLayerItems(kItemKCrossLine | kItemKCrossLineLabel | kItemKInfoBlock | kItemKCurrentLine);
  EXPECT_EQ(host.hub.CrossLineObserverCount(), 3u);
  EXPECT_EQ(controller.Observers(), 4u);
  delete plot;
  EXPECT_EQ(host.hub.CrossLineObserverCount(), 0u);
  EXPECT_EQ(controller.Observers(), 0u);
  EXPECT_EQ(host.hub.LayerCount(), 0);
  host.hub.NotifyCrossLine(0);
  host.hub.ShowCrossLine(true);
}

TEST(ItemLifetimeTest, HostDyingTakesHubBeforeItsPlots) {
  FakeKController controller;
  controller.Fill(10);
  auto host = std::make_unique<TestHost>(1);
  auto* plot = new TestPlot(host.get(), &controller, nullptr);
  plot->ShowLayerItems(kItemKCrossLine | kItemKInfoBlock);
  host.reset();  // the hub goes first, then the child plot and its items
  EXPECT_EQ(controller.Observers(), 0u);
}

}  // namespace
