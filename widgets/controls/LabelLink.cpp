/*
 * A label that emits ClickLabel on every mouse release and passes the release on to its parent
 * unless it activated a link.
 */
#include "widgets/controls/LabelLink.h"

#include <QDebug>
#include <QMouseEvent>

LabelLink::LabelLink(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) { Connect(); }

LabelLink::LabelLink(const QString& text, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags) {
  Connect();
}

void LabelLink::Connect() {
  connect(this, &QLabel::linkActivated, this, [this](const QString&) { m_linkActivated = true; });
}

void LabelLink::mousePressEvent(QMouseEvent* event) {
  m_linkActivated = false;
  qDebug() << "mousePressEvent";
  QLabel::mousePressEvent(event);
}

void LabelLink::mouseReleaseEvent(QMouseEvent* event) {
  emit ClickLabel();
  qDebug() << "mouseReleaseEvent begin";
  QLabel::mouseReleaseEvent(event);
  qDebug() << "mouseReleaseEvent end";
  // Read only after the base class call, during which linkActivated sets the flag; the press
  // cleared it.
  if (!m_linkActivated) event->ignore();
}
