#pragma once

#include <QLabel>
#include <QString>

#include "widgets/Export.h"

class QResizeEvent;

// Label that shows its full text cut with an ellipsis to what fits in the
// given number of label widths, and carries a url for its user.
class FENNIMOR_EXPORT ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  void SetFullText(const QString& text);
  void SetContentText(const QString& text);
  QString FullText() const { return m_fullText; }
  // Minimum width: the smaller of the text's width and `limit`.
  FENNIMOR_NO_EXPORT void SetTextLimitShrink(const QString& text, int limit);
  // Maximum width: the text's width.
  FENNIMOR_NO_EXPORT void SetTextLimitExpand(const QString& text);
  // A CSS length; the text is then shown as a paragraph with that spacing.
  FENNIMOR_NO_EXPORT void SetLineSpacing(const QString& spacing);
  void SetLineNum(int lines);
  void SetUrl(const QString& url);
  QString GetUrl();

 protected:
  FENNIMOR_NO_EXPORT void resizeEvent(QResizeEvent* event) override;

 private:
  FENNIMOR_NO_EXPORT void ElideText();

  QString m_fullText;
  int m_lineNum = 1;
  QString m_lineSpacing;
  QString m_url;
};
