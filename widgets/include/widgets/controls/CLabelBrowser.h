#pragma once

#include <QTextBrowser>

#include "widgets/Export.h"

// Read-only rich text that behaves like a label: it can grow to the height
// of its document, opens no links itself, copies nothing on Ctrl+C and lets
// clicks that hit no link travel on to its parent.
class FENNIMOR_EXPORT CLabelBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  explicit CLabelBrowser(QWidget* parent = nullptr, bool autoHeight = false);

  FENNIMOR_NO_EXPORT void SetAutoHeight(bool autoHeight);
  void ResetHeight();
  // Wraps the text at `width` from now on, without scroll bars, and gives
  // the height that shows all of it (a view placed by hand is given this
  // height at its width).
  int HeightAt(int width);

 protected:
  FENNIMOR_NO_EXPORT bool event(QEvent* event) override;
  FENNIMOR_NO_EXPORT void resizeEvent(QResizeEvent* event) override;
  FENNIMOR_NO_EXPORT void changeEvent(QEvent* event) override;
  FENNIMOR_NO_EXPORT void keyPressEvent(QKeyEvent* event) override;
  FENNIMOR_NO_EXPORT void mousePressEvent(QMouseEvent* event) override;
  FENNIMOR_NO_EXPORT void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int DocumentHeight() const;

  bool m_autoHeight;
  bool m_linkClicked = false;
};
