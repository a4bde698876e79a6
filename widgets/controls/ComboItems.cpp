/*
 * Implements the entry buttons and the inner combo's parts. Radio and check entries count their
 * whole area as a hit, not just indicator and text.
 */
#include "ComboItems.h"

#include <QWheelEvent>

CPushButtonItem::CPushButtonItem(const QString& text, int id, QWidget* parent)
    : QPushButton(text, parent), m_id(id) {}

CPushButtonItem::~CPushButtonItem() = default;

CRadioButtonItem::CRadioButtonItem(const QString& text, int id, QWidget* parent)
    : QRadioButton(text, parent), m_id(id) {}

bool CRadioButtonItem::hitButton(const QPoint&) const { return true; }

CCheckBoxItem::CCheckBoxItem(const QString& text, int id, QWidget* parent) : QCheckBox(text, parent), m_id(id) {}

bool CCheckBoxItem::hitButton(const QPoint&) const { return true; }

CCustomComboBox::CCustomComboBox(QWidget* parent) : QComboBox(parent) {}

// Doing nothing leaves the event accepted, so it does not travel on to scroll a parent either.
void CCustomComboBox::wheelEvent(QWheelEvent*) {}

CLineEditItem::CLineEditItem(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setObjectName("ComboBoxLineEdit");
}

void CLineEditItem::wheelEvent(QWheelEvent*) {}
