#include "widgets/controls/CLabelBrowser.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>

#include <algorithm>

CLabelBrowser::CLabelBrowser(QWidget* parent, bool autoHeight)
    : QTextBrowser(parent), m_autoHeight(autoHeight) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  setContentsMargins(0, 0, 0, 0);
  document()->setDocumentMargin(1);
  document()->setDefaultStyleSheet("outline:#00FF00 dotted thick;");
  connect(document(), &QTextDocument::contentsChanged, this, &CLabelBrowser::ResetHeight);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl&) { m_linkClicked = true; });
}

void CLabelBrowser::SetAutoHeight(bool autoHeight) {
  m_autoHeight = autoHeight;
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int CLabelBrowser::DocumentHeight() const {
  return static_cast<int>(frameWidth() * 2 + document()->size().height());
}

void CLabelBrowser::ResetHeight() {
  if (!m_autoHeight) return;
  setFixedHeight(DocumentHeight());
}

int CLabelBrowser::HeightAt(int width) {
  // The view lays its document out again at its viewport's width, which a
  // hidden view has not got yet: wrapped at a width of its own, it keeps
  // the one it is given.  Each setting lays it out anew, so only a change.
  const int textWidth = std::max(0, width - 2 * frameWidth());
  if (lineWrapColumnOrWidth() != textWidth) setLineWrapColumnOrWidth(textWidth);
  if (lineWrapMode() != FixedPixelWidth) {
    setLineWrapMode(FixedPixelWidth);
    // Given its document's height it never scrolls: a scroll bar shown for
    // a moment, as a text grows, would narrow the view and keep it so.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  return DocumentHeight();
}

bool CLabelBrowser::event(QEvent* event) {
  if (event->type() == QEvent::Paint || event->type() == QEvent::Show) ResetHeight();
  return QTextBrowser::event(event);
}

void CLabelBrowser::resizeEvent(QResizeEvent* event) {
  ResetHeight();
  QTextEdit::resizeEvent(event);
}

void CLabelBrowser::changeEvent(QEvent* event) { QTextEdit::changeEvent(event); }

void CLabelBrowser::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_C) return;
  QTextBrowser::keyPressEvent(event);
}

void CLabelBrowser::mousePressEvent(QMouseEvent* event) {
  m_linkClicked = false;
  QTextBrowser::mousePressEvent(event);
}

void CLabelBrowser::mouseReleaseEvent(QMouseEvent* event) {
  QTextBrowser::mouseReleaseEvent(event);
  if (!m_linkClicked) event->ignore();
}
