#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRubberBand>

#include "widgets/Export.h"

class QMouseEvent;
class QWidget;

// The frame drawn instead of the window while a rubber-band move or resize
// is under way: a 4 px grey rectangle on a transparent window.
class CRubberBand : public QRubberBand {
 public:
  explicit CRubberBand(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // No mask of its own: these do nothing.
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
};

// Moves frameless windows when dragged and resizes them at their border
// (borderWidth() px, shared by all handlers), optionally through a rubber
// band.  A window owns its handler and calls activateOn(this).
class FENNIMOR_EXPORT WidgetResizeHandler : public QObject {
 public:
  explicit WidgetResizeHandler(QObject* parent = nullptr);
  ~WidgetResizeHandler() override;

  void activateOn(QWidget* window);
  void removeFrom(QWidget* window);

  FENNIMOR_NO_EXPORT void setWidgetMovable(bool movable);
  void setWidgetResizable(bool resizable);
  FENNIMOR_NO_EXPORT void useRubberBandOnMove(bool use);
  FENNIMOR_NO_EXPORT bool isUsingRubberBandOnMove();
  FENNIMOR_NO_EXPORT void useRubberBandOnResize(bool use);
  // Negative widths are ignored.
  FENNIMOR_NO_EXPORT void setBorderWidth(int width);
  FENNIMOR_NO_EXPORT int borderWidth();
  // With local moving only, a drag moves the window only when it starts on
  // one of the local widgets (the title bar); the border still resizes.
  void useLocalMoveabled(bool use);
  void addLocalWidget(QWidget* widget);
  // The cursor shape set on a handled window; Qt::ArrowCursor for a window
  // the handler does not handle.
  FENNIMOR_NO_EXPORT Qt::CursorShape CursorShape(QWidget* window);

  struct ResizeSettings;
  struct ResizeTarget;

 protected:
  FENNIMOR_NO_EXPORT bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ResizeSettings* m_pSettings;
};

// Forwards mouse-button releases of a widget to its top-most ancestor.
class ReleaseEventHelper : public QObject {
 public:
  static void activateOn(QWidget* widget);
  ~ReleaseEventHelper() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ReleaseEventHelper();
  static ReleaseEventHelper* s_instance;
};
