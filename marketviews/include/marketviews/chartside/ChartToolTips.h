#pragma once
// Tooltips of the tiles' small charts, each on a layer of its own above the
// plot's layers: showing or hiding one switches its layer.
//  GraphToolTip: a marker line, a dot on every graph and a date-and-time box
//                under the axis rect (intraday lines).
//  SideToolTip:  a two-line box beside the hovered bar.
//  TopToolTip:   a one-line callout above, or near the top below, a point.
#include <QDate>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QSharedPointer>
#include <qcustomplot.h>

#include <vector>

#include "marketviews/Export.h"

class CHARVELLA_EXPORT GraphToolTip : public QCPLayerable {
  Q_OBJECT

 public:
  static const char kLayer[];
  // times: data key to the time of day as hhmm (930 is 09:30).
  GraphToolTip(QSharedPointer<QMap<int, double>> times, QCustomPlot* plot);
  ~GraphToolTip() override;

  void SetVisible(bool visible);
  void SetPos(const QPointF& pos);
  void SetDate(const QDate& date);
  // The text of the box for a data key.
  QString BoxText(double key) const;

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;

 private:
  QPointF m_pos;
  QDate m_date;
  QSharedPointer<QMap<int, double>> m_times;
};

class CHARVELLA_EXPORT ToolTipBase : public QCPLayerable {
  Q_OBJECT

 public:
  static const char kLayer[];
  explicit ToolTipBase(QCustomPlot* plot);
  ~ToolTipBase() override;

  void SetVisible(bool visible);
  void SetLines(const std::vector<QString>& lines) { m_lines = lines; }
  void SetPos(const QPoint& pos) { m_pos = pos; }
  const std::vector<QString>& Lines() const { return m_lines; }
  QPoint Pos() const { return m_pos; }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;
  virtual void DrawTip(QCPPainter* painter) = 0;
  QString Line(size_t index) const { return index < m_lines.size() ? m_lines[index] : QString(); }
  QPoint Anchor() const { return m_pos; }

 private:
  QPoint m_pos;
  std::vector<QString> m_lines;
};

class CHARVELLA_EXPORT SideToolTip : public ToolTipBase {
  Q_OBJECT

 public:
  explicit SideToolTip(QCustomPlot* plot) : ToolTipBase(plot) {}

 protected:
  void DrawTip(QCPPainter* painter) override;
};

class CHARVELLA_EXPORT TopToolTip : public ToolTipBase {
  Q_OBJECT

 public:
  explicit TopToolTip(QCustomPlot* plot) : ToolTipBase(plot) {}

 protected:
  void DrawTip(QCPPainter* painter) override;

 private:
  int m_arrowSize = 3;
  int m_boxHeight = 46;
  int m_boxWidth = 125;
};
