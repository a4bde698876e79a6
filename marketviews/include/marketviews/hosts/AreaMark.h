#pragma once
// The marked range of the range statistics over the K-line chart: two dashed
// edges, a translucent band and a close box, on a buffered layer of its own.
// The edges and the band are dragged with the mouse; every step is offered to
// the host through RangeChanged.  Mouse input comes from the host.
#include <QObject>
#include <QPen>
#include <QPoint>
#include <QRect>

#include <qcustomplot.h>

#include "marketviews/Export.h"

class QMouseEvent;

// The nearest whole key; halves go up (-2.5 -> -2).
CHARVELLA_EXPORT int RoundToKey(double x);

class CHARVELLA_EXPORT AreaMark : public QCPLayerable {
  Q_OBJECT
 public:
  explicit AreaMark(QCustomPlot* plot);
  ~AreaMark() override;

  // Pixel positions of the edges; their keys follow from the key axis.
  void SetRange(int left_x, int right_x);
  void SetMarkVisible(bool visible);
  bool IsMarkVisible() const;
  int GetKey(bool left) const;
  int GetPosition(bool left) const { return left ? left_x_ : right_x_; }
  int DragMode() const { return drag_mode_; }
  int CloseState() const { return close_state_; }
  QRect CloseBox() const { return close_box_; }

  void OnMousePress(QMouseEvent* event);
  void OnMouseMove(QMouseEvent* event);
  void OnMouseRelease(QMouseEvent* event);

 signals:
  // The receiver may change both edges and sets result to accept them.
  void RangeChanged(int& left, int& right, bool& result);
  void Close();

 protected:
  void applyDefaultAntialiasingHint(QCPPainter*) const override {}
  void draw(QCPPainter* painter) override;

 private:
  enum Zone { kOutside, kLeftEdge, kRightEdge, kCloseBox, kBody };
  QRect Band() const;
  Zone ZoneAt(const QRect& band, const QPoint& p) const;
  // Cursor and drag mode for a pointer inside the band.
  void ApplyZone(Zone zone, bool set_cursor);
  void SetPlotCursor(Qt::CursorShape shape);
  void ReplotLayer();
  void OnKeyRangeChanged(const QCPRange& range);
  void ConfirmClamped();

  int drag_mode_ = 0;
  bool pressed_inside_ = false;
  bool button_down_ = false;
  Qt::CursorShape normal_cursor_ = Qt::ArrowCursor;
  int close_state_ = 0;
  int tolerance_ = 2;
  int left_x_ = 0;
  int right_x_ = 0;
  double left_key_ = 0;
  double right_key_ = 0;
  QRect close_box_;
  QPoint last_point_;
  QPen edge_pen_;
};
