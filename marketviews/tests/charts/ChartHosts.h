#pragma once
// Small chart hosts for the chart foundation's tests: a host widget with a
// hub, plots with one price rect, controllers over fixture containers, and
// pixel helpers for grabs (QUORVANE_CHART_GRABS=<folder> keeps them).
#include <QApplication>
#include <QDate>
#include <QImage>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

#include "marketviews/KLineController.h"
#include "marketviews/TLineController.h"
#include "marketviews/charts/ChartAxes.h"
#include "marketviews/charts/ChartSync.h"
#include "marketviews/charts/CustomLayer.h"
#include "marketviews/charts/CustomPlotBase.h"

namespace charttest {

// Daily bars on the calendar from `first` (weekends included), closes
// rising by 0.1 from 10.1; `flat` makes every bar open at its close.
inline StockKLineData DailyBars(int count, QDate first = QDate(2016, 3, 1)) {
  StockKLineData data;
  data.symbol = L"sh600000";
  data.period = 1;
  data.rights = 1;
  for (int i = 0; i < count; ++i) {
    const QDate d = first.addDays(i);
    KLineItem bar;
    bar.date = d.year() * 10000 + d.month() * 100 + d.day();
    bar.preclose = 10 + 0.1 * i;
    bar.open = bar.preclose;
    bar.last = bar.preclose + 0.1;
    bar.high = bar.last + 0.05;
    bar.low = bar.open - 0.05;
    bar.vol = 10000 + i * 100;
    bar.amt = 1000.7 + i;
    bar.tr = 0.5;
    data.bars.push_back(bar);
  }
  return data;
}

// One trading day of minutes from 09:30, prices 10.00 + i/1000, previous close 10.
inline MLineDay MinuteDay(uint32_t date, int count = 242, double preclose = 10) {
  MLineDay day;
  day.date = date;
  day.preclose = preclose;
  std::vector<int> times;
  for (int m = 9 * 60 + 30; m <= 11 * 60 + 30; ++m) times.push_back(m / 60 * 100 + m % 60);
  for (int m = 13 * 60; m <= 15 * 60; ++m) times.push_back(m / 60 * 100 + m % 60);
  for (int i = 0; i < count; ++i) {
    MLineItem minute;
    minute.time = times[i];
    minute.price = preclose + i / 1000.0;
    minute.average = minute.price;
    minute.change = minute.price - preclose;
    minute.change_ratio = preclose ? minute.change / preclose * 100 : 0;
    minute.volume = 12345;
    minute.amount = 1234.9;
    minute.rising = i % 2 == 0;
    minute.qrr = 1.5;
    day.minutes.push_back(minute);
  }
  return day;
}

// Controllers that hand out a fixture container and count their observers.
class FakeKController : public stock::IKLineController {
 public:
  FakeKController() { container.SetSymbol(L"sh600000"), container.SetPeriod(1); }
  void Attach(stock::IKLineObserve* o) override {
    IKLineController::Attach(o);
    o->OnUpdate(&container);
  }
  std::wstring GetSymbol() override { return L"sh600000"; }
  void SetSymbol(const wchar_t*) override {}
  void SetPeriod(int) override {}
  void SetRights(int) override {}
  void Request() override {}
  std::size_t Observers() const { return observers_.size(); }
  void Fill(int count, QDate first = QDate(2016, 3, 1)) { container.Update(DailyBars(count, first)); }

  stock::KLineDataContainerImpl container;
};

class FakeTController : public stock::ITLineController {
 public:
  FakeTController() { container.SetMode(1); }
  void Attach(stock::ITimeLineObserve* o) override {
    ITLineController::Attach(o);
    o->OnUpdate(&container);
  }
  std::wstring GetSymbol() override { return L"sh600000"; }
  void SetSymbol(const wchar_t*) override {}
  void SetMode(int) override {}
  void SetOption(int) override {}
  void ChangeDays(int) override {}
  void ResetDays() override {}
  void FetchMore() override {}
  std::size_t Observers() const { return observers_.size(); }

  stock::TLineDataContainerImpl container;
};

// A chart host: a widget owning one hub.
class TestHost : public QWidget, public ILineWidget {
 public:
  explicit TestHost(int mode) : hub(mode) { resize(600, 300); }
  ChartSync* GetChartSync() override { return &hub; }
  ChartSync hub;
};

// A plot with one price rect "defaultaxisrect": fixed margins (left 70,
// right 70, top `top`, bottom 20), key axis at the bottom (a KIntegerAxis
// for K-line plots), RGAxis left and right, and its item layer.
class TestPlot : public CustomPlotBase {
 public:
  TestPlot(QWidget* parent, stock::IKLineController* k, stock::ITLineController* t, int top = 0)
      : CustomPlotBase(parent) {
    rect = new QCPAxisRect(this, false);
    rect->setObjectName(QStringLiteral("defaultaxisrect"));
    if (k) {
      key_axis = new KIntegerAxis(rect, QCPAxis::atBottom);
      rect->addAxis(QCPAxis::atBottom, key_axis);
    } else {
      rect->addAxis(QCPAxis::atBottom);
    }
    left = new RGAxis(rect, QCPAxis::atLeft);
    rect->addAxis(QCPAxis::atLeft, left);
    right = new RGAxis(rect, QCPAxis::atRight);
    rect->addAxis(QCPAxis::atRight, right);
    plotLayout()->addElement(0, 0, rect);
    SetupAxisRect(rect);
    rect->setAutoMargins(QCP::msNone);
    rect->setMargins(QMargins(70, top, 70, 20));
    xAxis = rect->axis(QCPAxis::atBottom);
    yAxis = left;
    if (k)
      layer = new KCustomLayer(k, this, QStringLiteral("customlayer"));
    else if (t)
      layer = new TCustomLayer(t, this, QStringLiteral("customlayer"));
    else
      layer = new CustomLayer(this, QStringLiteral("customlayer"));
    InstallItemLayer(layer);
  }

  QCPAxisRect* rect = nullptr;
  KIntegerAxis* key_axis = nullptr;
  RGAxis* left = nullptr;
  RGAxis* right = nullptr;
  CustomLayer* layer = nullptr;
};

// Records the crosshair and range notifications.
struct CrossRecorder : CrossLineObserver {
  void OnUpdate2(const double& key, const QPoint& pos) override { calls.emplace_back(key, pos); }
  std::vector<std::pair<double, QPoint>> calls;
};

struct RangeRecorder : RangeObserver {
  void OnUpdate(const QCPRange& r) override { ranges.push_back(r); }
  std::vector<QCPRange> ranges;
};

// Shows a widget and lets it be laid out and painted once.
inline void ShowAndSettle(QWidget* w) {
  w->show();
  QApplication::processEvents();
  QApplication::processEvents();
}

inline bool Near(const QColor& c, int r, int g, int b, int tolerance = 3) {
  return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
         std::abs(c.blue() - b) <= tolerance;
}

// Pixels of a box that are close to an rgb colour.
inline int CountColour(const QImage& image, const QRect& box, int r, int g, int b, int tolerance = 3) {
  int n = 0;
  const QRect area = box.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (Near(image.pixelColor(x, y), r, g, b, tolerance)) ++n;
  return n;
}

// Pixels of a box that a line of this colour, blended into the dark
// background by antialiasing, may have left: the same hue, dimmer.
inline int CountBlended(const QImage& image, const QRect& box, int r, int g, int b) {
  int n = 0;
  const QRect area = box.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // c = bg + t * (colour - bg) for one t in (0.3, 1], each channel alike.
      const double t = (c.red() - 20.0) / (r - 20.0);
      if (t < 0.3 || t > 1.05) continue;
      if (std::abs(c.green() - (22 + t * (g - 22))) < 25 && std::abs(c.blue() - (23 + t * (b - 23))) < 25) ++n;
    }
  }
  return n;
}

enum class Hue { kNone, kRed, kGreen, kGrey };

// The hue that most text pixels of a box carry (anti-aliased edges count too).
inline Hue TextHue(const QImage& image, const QRect& box) {
  int red = 0, green = 0, grey = 0;
  const QRect area = box.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > c.green() + 60 && c.red() > 90) ++red;
      else if (c.green() > c.red() + 60 && c.green() > 90) ++green;
      else if (std::abs(c.red() - c.green()) < 15 && std::abs(c.green() - c.blue()) < 15 && c.red() > 90) ++grey;
    }
  }
  if (red == 0 && green == 0 && grey == 0) return Hue::kNone;
  if (red >= green && red >= grey) return Hue::kRed;
  if (green >= grey) return Hue::kGreen;
  return Hue::kGrey;
}

// Keeps a grab for a person to look at, in QUORVANE_CHART_GRABS when set.
inline void KeepGrab(const QImage& image, const QString& name) {
  const QString dir = qEnvironmentVariable("QUORVANE_CHART_GRABS");
  if (!dir.isEmpty()) image.save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
}

inline QImage Grab(QCustomPlot* plot) {
  plot->replot(QCustomPlot::rpImmediateRefresh);
  return plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace charttest
