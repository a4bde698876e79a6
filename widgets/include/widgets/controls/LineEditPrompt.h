#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "widgets/Export.h"

class Prompt;

// Line edit that can show a timed tip just below its lower-left corner
// (used for input errors).  Typing does not hide the tip; the timer, a click
// into the field and HidePrompt do.  Its placeholder is grey whatever colour
// a style sheet gives the typed text.
class FENNIMOR_EXPORT LineEditPrompt : public QLineEdit {
  Q_OBJECT

 public:
  explicit LineEditPrompt(QWidget* parent = nullptr);
  ~LineEditPrompt() override;

  void ShowPrompt(const QString& firstText, const QString& text, int msc);
  void HidePrompt();

 protected slots:
  FENNIMOR_NO_EXPORT void TimeOutSlots();

 protected:
  FENNIMOR_NO_EXPORT void mousePressEvent(QMouseEvent* event) override;
  FENNIMOR_NO_EXPORT bool event(QEvent* event) override;

 private:
  FENNIMOR_NO_EXPORT void Init();
  FENNIMOR_NO_EXPORT void KeepPlaceholderGrey();

  QTimer m_promptTimer;
  QPointer<Prompt> m_prompt;
};
