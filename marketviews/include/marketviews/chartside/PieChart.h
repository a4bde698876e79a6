#pragma once
// A ring of up to four keyed slices with a value label in each corner and
// "今日" in the middle, and below it an optional pair of inflow/outflow bars.
// Amounts are yuan, printed in 万.
#include <QColor>
#include <QPainterPath>
#include <QRect>
#include <QWidget>

#include <vector>

#include "marketviews/Export.h"

class CHARVELLA_EXPORT PieChart : public QWidget {
  Q_OBJECT

 public:
  struct PieItem {
    double value = 0;
    QColor colour;
    QString caption;
    QString key;
    QPainterPath path;
    QRect labelRect;
    bool alignRight = true;
  };
  struct BarItem {
    double inflow = 0;
    QColor inflowColour;
    double outflow = 0;
    QColor outflowColour;
    double sum = 0;
    QString caption;
    QString key;
    QRect rect;
  };

  explicit PieChart(QWidget* parent = nullptr);
  ~PieChart() override;

  // True when the key existed and was updated, false when appended.
  bool SetPieItem(const QString& key, double value, const QColor& colour, const QString& caption);
  void SetBarItem(const QString& key, double inflow, const QColor& inflowColour, double outflow,
                  const QColor& outflowColour, const QString& caption);
  void SetHorizontalMargin(int margin) { m_hMargin = margin; }
  void SetVerticalMargin(int margin) { m_vMargin = margin; }
  void SetMinDiameter(int diameter) { m_minDiameter = diameter; }
  void SetRingWidth(int width) { m_ringWidth = width; }
  void SetStartAngle(int angle) { m_startAngle = angle; }

  const std::vector<PieItem>& Slices() const { return m_slices; }
  const std::vector<BarItem>& Bars() const { return m_bars; }
  double Total() const { return m_total; }
  QRect PieRect() const { return m_pieRect; }
  QRect BarArea() const { return m_barArea; }
  static QString SliceText(double value);
  static QString Percent(double part, double sum);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateLayout(const QSize& size);
  void UpdatePath();
  void DrawBars(QPainter& painter);

  bool m_showLabels = true;
  int m_hMargin = 24;
  int m_vMargin = 24;
  int m_minDiameter = 96;
  int m_ringWidth = 18;
  int m_startAngle = 0;
  int m_labelWidth = 100;
  int m_labelHeight = 30;
  int m_markerSize = 5;
  int m_sliceGap = 2;
  double m_total = 0;
  int m_pieBarGap = 0;
  int m_barHeight = 18;
  int m_barSpacing = 12;
  int m_barReserve = 5;
  int m_barPadding = 20;
  QRect m_pieRect;
  QRect m_barArea;
  QColor m_borderColour{0, 0, 0, 255};
  QString m_centreText;
  std::vector<BarItem> m_bars;
  std::vector<PieItem> m_slices;
};
