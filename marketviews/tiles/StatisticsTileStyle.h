#pragma once
// Pieces the statistics, margin and new-share tiles share: the axis look,
// the one-pixel strip above the legend row, and a date number as a QDate.
#include <QColor>
#include <QDate>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPen>
#include <QString>
#include <QWidget>
#include <qcustomplot.h>

namespace statisticstiles {

inline const QColor kAxisPen(130, 168, 189);
inline const QColor kTimeLabel(204, 204, 204);
inline const QColor kValueLabel(255, 204, 51);
inline const QColor kRise(255, 55, 88);
inline const QColor kFall(8, 243, 179);

inline QFont TileFont(int pixels) {
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(pixels);
  return font;
}

// Base line and ticks in the axis pen, 3 pixels outside only, no sub-ticks,
// no grid.
inline void StyleAxis(QCPAxis* axis, const QColor& labels, int pixels) {
  axis->setTickLabelFont(TileFont(pixels));
  axis->setTickLabelColor(labels);
  axis->setBasePen(QPen(kAxisPen));
  axis->setTickPen(QPen(kAxisPen));
  axis->setTickLengthIn(0);
  axis->setTickLengthOut(3);
  axis->setSubTicks(false);
  axis->grid()->setVisible(false);
}

// The strip of one pixel over the legend row.
inline QWidget* SpacerStrip(QWidget* parent) {
  auto* strip = new QWidget(parent);
  strip->setObjectName("spaceWidget");
  strip->setFixedHeight(1);
  auto* layout = new QHBoxLayout(strip);
  layout->setContentsMargins(1, 0, 1, 0);
  layout->setSpacing(0);
  auto* item = new QLabel(strip);
  item->setObjectName("spaceItem");
  item->setFixedHeight(1);
  layout->addWidget(item);
  return strip;
}

// yyyymmdd as a date; invalid when it is no date.
inline QDate DateOfNumber(unsigned long yyyymmdd) {
  return QDate::fromString(QString::number(yyyymmdd), "yyyyMMdd");
}

inline int NumberOfDate(const QDate& date) { return date.toString("yyyyMMdd").toInt(); }

}  // namespace statisticstiles
