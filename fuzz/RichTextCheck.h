#pragma once

// What server text may bring into a shown document: pictures only from the
// program's own resources (":/..."), links only to the addresses the code
// made.  Every label and text browser under a widget is looked at, as the
// user would see it.
#include <QLabel>
#include <QSet>
#include <QString>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QWidget>

#include <functional>

namespace fuzz {

inline QString Squeezed(const QString& text) {
  QString out;
  for (QChar c : text)
    if (!c.isSpace()) out += c;
  return out;
}

// Calls `bad` for each picture or link of `doc` that is not allowed.
inline bool DocumentClean(const QTextDocument& doc, const QSet<QString>& links) {
  QSet<QString> allowed;
  for (const QString& link : links) allowed.insert(Squeezed(link));
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      if (format.isImageFormat() && !format.toImageFormat().name().startsWith(QLatin1String(":/"))) return false;
      if (format.isAnchor() && !format.anchorHref().isEmpty() && !allowed.contains(Squeezed(format.anchorHref())))
        return false;
    }
  }
  return true;
}

inline bool ShownAsMarkup(const QLabel* label) {
  return label->textFormat() == Qt::RichText ||
         (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// Every label and browser under `root`.
inline bool WidgetsClean(const QWidget* root, const QSet<QString>& links) {
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    if (!ShownAsMarkup(label)) continue;
    QTextDocument doc;
    doc.setHtml(label->text());
    if (!DocumentClean(doc, links)) return false;
  }
  for (const QTextBrowser* browser : root->findChildren<QTextBrowser*>()) {
    if (!DocumentClean(*browser->document(), links)) return false;
  }
  return true;
}

}  // namespace fuzz
