#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "shell/Export.h"
#include "widgets/framework/ShellServices.h"

class QPropertyAnimation;
class QPushButton;

// The notice that slides up at the screen's bottom-right corner while the
// service cannot be reached. One per process, created on the first error
// and never deleted; once the user closes it, it stays away until HideDialog.
class CNetworkErrorDialog : public QWidget {
  Q_OBJECT

 public:
  static CNetworkErrorDialog* GetInstance();
  // The banner if one was made, without making it.
  static CNetworkErrorDialog* Existing();

  // Slides in at the corner of this primary screen's work area.
  void ShowDialog(const shell::ScreenAreas& screen);
  void HideDialog();

  bool IsDismissed() const { return m_dismissed; }
  QPoint StartPosition() const { return m_startPos; }
  QPoint EndPosition() const { return m_endPos; }

 private slots:
  void slot_close();

 private:
  CNetworkErrorDialog();
  // Start and end of the slide from the primary screen as it is now.
  void Place(const shell::ScreenAreas& screen);
  void StopSlide();

  QPushButton* m_closeButton = nullptr;
  QWidget* m_prompt = nullptr;
  QPoint m_startPos;
  QPoint m_endPos;
  bool m_dismissed = false;
  QPointer<QPropertyAnimation> m_slide;  // the slide under way, if any
};
