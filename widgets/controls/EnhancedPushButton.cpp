/*
 * Makes Enter and Return click the button outright, whatever its default state; other keys keep
 * QPushButton's own handling.
 */
#include "widgets/controls/EnhancedPushButton.h"

#include <QKeyEvent>

EnhancedPushButton::EnhancedPushButton(QWidget* parent) : QPushButton(parent) {}

EnhancedPushButton::~EnhancedPushButton() = default;

void EnhancedPushButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}
