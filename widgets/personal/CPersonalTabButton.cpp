/*
 * Lays a text label above a fixed-size bar and lets one dynamic property, set on both, choose
 * their colours through the style sheet. SetSelected changes that property and decides whether a
 * left press emits Click. A press does not select the tab: whoever receives Click must call
 * SetSelected, on this tab and on the one losing the selection.
 */
#include "CPersonalTabButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>


namespace {

const char kTabButtonStyle[] =
    "QLabel#LabelText{color:#cccccc;text-align:left;font-size:14px;}"
    "QLabel#LabelText[WidgetState='click']{color:#ffcc33;text-align:left;font-size:14px;}"
    "QWidget#WidgetRectangle{background-color:transparent;}"
    "QWidget#WidgetRectangle[WidgetState='click']{background-color:#ffcc33;}";

}  // namespace

CPersonalTabButton::CPersonalTabButton() {
  setObjectName("CPersonalTabButton");
  setStyleSheet(kTabButtonStyle);
  auto* column = new QVBoxLayout(this);
  column->setAlignment(Qt::AlignCenter);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  m_text = new QLabel;
  m_text->setObjectName("LabelText");
  column->addWidget(m_text);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_bar = new QWidget;
  m_bar->setObjectName("WidgetRectangle");
  m_bar->setFixedSize(26, 3);
  m_bar->setAttribute(Qt::WA_StyledBackground);
  row->addWidget(m_bar);
  column->addLayout(row);
}

CPersonalTabButton::~CPersonalTabButton() = default;

void CPersonalTabButton::SetText(const QString& text) { m_text->setText(text); }

void CPersonalTabButton::SetSelected(bool selected) {
  const QString state = selected ? "click" : "";
  m_text->setProperty("WidgetState", state);
  m_bar->setProperty("WidgetState", state);
  // Qt does not match property selectors again when a dynamic property changes; setting the sheet
  // once more restyles the label and the bar.
  setStyleSheet(kTabButtonStyle);
  m_clickable = !selected;
}

void CPersonalTabButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_clickable) emit Click(true);
}

void CPersonalTabButton::enterEvent(QEvent*) { emit MouseCross(true); }

void CPersonalTabButton::leaveEvent(QEvent*) { emit MouseCross(false); }
