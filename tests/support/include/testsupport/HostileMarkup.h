#pragma once
// Outside text (another user's profile, the service's messages and names) as
// an attacker writes it: markup, and markup that makes a rich-text label read
// a file, here a red picture in a temporary folder.  A widget shows each as
// it reads; the checks say what a label or tooltip shows and whether it
// would read anything.
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QWidget>

#include <vector>

#include "../../../../fuzz/RichTextCheck.h"

namespace testsupport {

struct HostileText {
  const char* what;
  QString text;
};

class HostileMarkup {
 public:
  HostileMarkup() {
    QImage red(24, 24, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    red.save(Picture());
  }
  QString Picture() const { return m_dir.filePath("red.png"); }

  // Each kind of markup; the picture's path also spelled with numeric
  // entities, which survive toUpper().
  std::vector<HostileText> Texts() const {
    const QString path = Picture();
    QString entities;
    for (QChar c : path) entities += QStringLiteral("&#%1;").arg(c.unicode());
    return {
        {"italics", QStringLiteral("<i>x</i>")},
        {"picture", QStringLiteral("<img src=\"%1\">").arg(path)},
        {"entity picture", QStringLiteral("<img src=\"%1\">").arg(entities)},
        {"escaped picture", QStringLiteral("&#60;img src=\"%1\"&#62;").arg(path)},
        {"css background", QStringLiteral("<span style=\"background-image:url(%1)\">xxxx</span>").arg(path)},
        {"table background", QStringLiteral("<table background=\"%1\"><tr><td>x</td></tr></table>").arg(path)},
        {"cell background", QStringLiteral("<table><tr><td background=\"%1\">x</td></tr></table>").arg(path)},
        {"body background", QStringLiteral("<body background=\"%1\">x</body>").arg(path)},
    };
  }

 private:
  QTemporaryDir m_dir;
};

// The text a label shows, as the user reads it.
inline QString ShownText(const QLabel* label) {
  if (!fuzz::ShownAsMarkup(label)) return label->text();
  QTextDocument doc;
  doc.setHtml(label->text());
  return doc.toPlainText();
}

// The text a widget's tooltip shows.
inline QString ShownToolTip(const QWidget* widget) {
  if (!fuzz::ToolTipAsMarkup(widget)) return widget->toolTip();
  QTextDocument doc;
  doc.setHtml(widget->toolTip());
  return doc.toPlainText().replace(QChar(0x00a0), QLatin1Char(' '));
}

// Whether the label shows `text` as it reads (or its start, cut with an
// ellipsis) and would read no file for it.
inline bool ShowsAsText(const QLabel* label, const QString& text) {
  const QString shown = ShownText(label);
  const bool cut = shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1));
  if (shown != text && !cut) return false;
  return !fuzz::ShownAsMarkup(label) || fuzz::ForeignResources(label->text()).isEmpty();
}

inline bool ShowsRed(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
    }
  return false;
}

}  // namespace testsupport
