#pragma once

#include <memory>

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPaintEvent;
class QTimer;

// Speech-bubble tip drawn from a picture, with one short text.  Its users
// show, move, time and hide it.
class Prompt : public QWidget {
  Q_OBJECT

 public:
  // A top-level tip: frameless, on top, shown without taking the focus.
  // The first text is kept but not shown.
  Prompt(const QString& firstText, const QString& text, QWidget* parent);
  ~Prompt() override;

  void SetText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Build();

  QString m_firstText;
  QString m_text;
  std::unique_ptr<QPixmap> m_background;
  QLabel* m_labelText = nullptr;
};

// The timed tip of a prompting field (line edit or combo box): created on
// first use without parent, reused afterwards, shown just below the field's
// lower-left corner; the field gets the focus.
void ShowFieldPrompt(QWidget* field, QTimer& timer, QPointer<Prompt>& tip, const QString& firstText,
                     const QString& text, int msc);
void HideFieldPrompt(QTimer& timer, Prompt* tip);
void FieldPromptTimedOut(QTimer& timer, Prompt* tip);
