#pragma once

// The two progress indicators of the wizards: each moves the value it shows
// towards the last value set, in small steps on its own 25 ms timer.
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QWidget>

namespace installer {

// The point of the install curve (640 x 222, y downward) for a percentage.
QPoint CurvePoint(int value);

class CircularProgress : public QLabel {
  Q_OBJECT

 public:
  explicit CircularProgress(QWidget* parent = nullptr);
  void SetValue(int value) { m_target = value; }
  int Shown() const { return m_shown; }
  int Angle() const { return m_angle; }

 public slots:
  void onTimer();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_target = 0;
  int m_shown = 0;
  int m_angle = 0;
};

class LineProgress : public QWidget {
  Q_OBJECT

 public:
  explicit LineProgress(QWidget* parent = nullptr);
  void SetValue(int value) { m_target = value; }
  int Shown() const { return m_shown; }

 public slots:
  void onTimer();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_target = 0;
  int m_shown = 0;
  QImage m_picture;
};

}  // namespace installer
