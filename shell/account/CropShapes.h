#pragma once
// The crop area of the avatar upload dialog: the chosen picture fitted on a
// white canvas, a dimmed background and over it a square crop shape that
// can be moved and resized; every change of the shape cuts the square under
// it out of the canvas.
#include <QLabel>
#include <QPainterPath>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class CCutShape : public QWidget {
 public:
  // The crop rectangle: the frame inset by the border, in the parent's coordinates.
  QRect InnerRect() const;
  // The geometry a resize drag to `mouse` gives; `stop` keeps the press point.
  QRect ComputeResize(const QRect& geometry, const QPoint& mouse, bool& stop);

  virtual bool DrawShape(QEvent* event, QPaintDevice* overlay) = 0;
  virtual QPainterPath ShapePath() { return QPainterPath(); }

 protected:
  CCutShape(QWidget* parent, int kind);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  int m_kind;
  bool m_pressed = false;
  bool m_neverDrawn = true;
  int m_border = 2;
  bool m_repaint = true;
  bool m_left = false;
  bool m_right = false;
  bool m_bottom = false;
  bool m_top = false;
  QPoint m_press;
  QLabel* m_inner = nullptr;
  QPixmap m_overlay;
};

class CutRectangle : public CCutShape {
 public:
  explicit CutRectangle(QWidget* parent) : CCutShape(parent, 0) {}
  bool DrawShape(QEvent* event, QPaintDevice* overlay) override;
  QPainterPath ShapePath() override;
};

class CCutRound : public CCutShape {
 public:
  explicit CCutRound(QWidget* parent) : CCutShape(parent, 1) {}
  bool DrawShape(QEvent* event, QPaintDevice* overlay) override;
  QPainterPath ShapePath() override;
};

class CBackgroundWidget : public QWidget {
  Q_OBJECT

 public:
  CBackgroundWidget(QWidget* parent, int kind);
  void CreateShape();
  CCutShape* Shape() const { return m_shape; }

 signals:
  void CutRectMove(const QRect& rect);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_kind;
  CCutShape* m_shape = nullptr;
};

class CPicturePreviewPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CPicturePreviewPanel(QWidget* parent);
  ~CPicturePreviewPanel() override;
  // Decodes the user's file off the GUI thread, then shows it fitted in the
  // label; PictureLoaded says whether it could.  A file that is no picture
  // shows a prompt and keeps the picture shown so far.
  void SetPicture(const QString& path);
  CBackgroundWidget* Background() const { return m_background; }
  QLabel* PictureLabel() const { return m_label; }

 signals:
  void CutRectMove(const QPixmap& pixmap);
  void PictureLoaded(bool ok);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Fits the decoded picture into the label and the canvas the cut reads.
  void FitPicture();

  QString m_wanted;  // the file asked for last
  QImage m_picture;  // decoded, as large as the label showed it
  QPixmap m_canvas;
  QLabel* m_label = nullptr;
  CBackgroundWidget* m_background = nullptr;
};
