#pragma once

#include <QComboBox>
#include <QPointer>
#include <QTimer>

#include "widgets/Export.h"

class QLabel;
class Prompt;

// Combo box that can show a timed hint bubble below itself and a grey
// placeholder while its current text is empty.
class FENNIMOR_EXPORT ComboBoxPrompt : public QComboBox {
  Q_OBJECT

 public:
  explicit ComboBoxPrompt(QWidget* parent);
  ~ComboBoxPrompt() override;

  void ShowPrompt(const QString& firstText, const QString& text, int msc);
  FENNIMOR_NO_EXPORT void HidePrompt();
  void setPlaceholderText(QString& text);

 protected slots:
  FENNIMOR_NO_EXPORT void TimeOutSlots();

 protected:
  FENNIMOR_NO_EXPORT void mousePressEvent(QMouseEvent* event) override;

 private slots:
  FENNIMOR_NO_EXPORT void slotOnCurrentTextChanged(const QString& text);

 private:
  QTimer m_promptTimer;
  QPointer<Prompt> m_prompt;
  QLabel* m_placeholder;
};
