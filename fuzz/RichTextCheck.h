#pragma once

// What server text may bring into a shown document: pictures only from the
// program's own resources (":/..."), links only to the addresses the code
// made, and no other resource at all: a rich-text label reads every file its
// text names, as a picture, a CSS background-image or a table, cell or body
// background.  Every label, text browser and tooltip under a widget is
// looked at, as the user would see it.  The tests of the widgets use it too.
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace fuzz {

inline QString Squeezed(const QString& text) {
  QString out;
  for (QChar c : text)
    if (!c.isSpace()) out += c;
  return out;
}

inline bool OwnResource(const QString& name) {
  return name.startsWith(QLatin1String(":/")) || name.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive);
}

// A document that notes every resource its markup asks for and loads none:
// whatever a label would read from the disk for the same markup.
class ResourceProbe : public QTextDocument {
 public:
  QStringList asked;

 protected:
  QVariant loadResource(int, const QUrl& name) override {
    asked << name.toString();
    return QVariant();
  }
};

// The resources outside the program's own that `html` makes a document read,
// parsed (backgrounds), laid out and painted (pictures).
inline QStringList ForeignResources(const QString& html) {
  ResourceProbe doc;
  doc.setHtml(html);
  doc.setTextWidth(400);
  doc.documentLayout()->documentSize();
  QImage canvas(64, 64, QImage::Format_ARGB32);
  QPainter painter(&canvas);
  doc.drawContents(&painter);
  QStringList foreign;
  for (const QString& name : doc.asked)
    if (!OwnResource(name)) foreign << name;
  return foreign;
}

// Whether `doc` shows only pictures of ours and links of `links`.
inline bool DocumentClean(const QTextDocument& doc, const QSet<QString>& links) {
  QSet<QString> allowed;
  for (const QString& link : links) allowed.insert(Squeezed(link));
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      if (format.isImageFormat() && !OwnResource(format.toImageFormat().name())) return false;
      if (format.isAnchor() && !format.anchorHref().isEmpty() && !allowed.contains(Squeezed(format.anchorHref())))
        return false;
    }
  }
  return true;
}

// Markup as a label or tooltip would show it: loads nothing of outside and
// shows only pictures of ours and links of `links`.
inline bool MarkupClean(const QString& html, const QSet<QString>& links) {
  if (!ForeignResources(html).isEmpty()) return false;
  QTextDocument doc;
  doc.setHtml(html);
  return DocumentClean(doc, links);
}

inline bool ShownAsMarkup(const QLabel* label) {
  return label->textFormat() == Qt::RichText ||
         (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// A tooltip is rich text whenever it looks like markup.
inline bool ToolTipAsMarkup(const QWidget* widget) { return Qt::mightBeRichText(widget->toolTip()); }

// Every label, browser and tooltip under `root` (and root's tooltip).
inline bool WidgetsClean(const QWidget* root, const QSet<QString>& links) {
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    if (ShownAsMarkup(label) && !MarkupClean(label->text(), links)) return false;
  }
  for (const QTextBrowser* browser : root->findChildren<QTextBrowser*>()) {
    // The browser has read its resources already: its markup is read again.
    if (!DocumentClean(*browser->document(), links) || !MarkupClean(browser->toHtml(), links)) return false;
  }
  QList<const QWidget*> widgets{root};
  for (const QWidget* w : root->findChildren<QWidget*>()) widgets << w;
  for (const QWidget* w : widgets) {
    if (ToolTipAsMarkup(w) && !MarkupClean(w->toolTip(), links)) return false;
  }
  return true;
}

}  // namespace fuzz
