/*
 * Builds menu entries as widgets wrapped in QWidgetAction. CActionItem holds one
 * CActionContentWidget, an icon button beside a caption, styled from one of the templates below.
 * The flag picks the sizes and, in the two-icon setter, the template, so it has to be set before
 * the icons. A click on the icon travels as IconClicked to the action, which emits triggered and
 * hides m_menu. SwitchAction and FuquanAction instead build a new dot row on each createWidget
 * call.
 */
#include "widgets/controls/CActionItem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/framework/FennimorUtil.h"

namespace {

const char* const kFont = "微软雅黑";

// The button has no hover rule, so the icon stays the same while background and caption change.
// The margins shrink the picture: a 44 by 36 button less 15 + 15 across and 11 + 11 down leaves 14
// by 14.
const char* const kLightOneIcon =
    "QWidget#m_ContentWidget{background:#f0eeee;;}QWidget#m_ContentWidget[MouseHover=true]{background:#f2868b;}"
    "QLabel{color:#777777;font-family:%1;font-size:12px;padding-left:8px;background:#f6f6f6;}"
    "QLabel[MouseHover=true]{color:#ffffff;font-family:%1;font-size:12px;padding-left:8px;background:transparent;}"
    "QPushButton{border-image:url(%2); margin:11 15 11 15;}";
// Smaller margins leave a 24 by 24 picture on a 44 by 36 button. MouseHover is a dynamic property
// set by SetBackgroundRole, not Qt's own hover state.
const char* const kDark =
    "QWidget#m_ContentWidget{background:#000000;;}QWidget#m_ContentWidget[MouseHover=true]{background:#112743;}"
    "QLabel{color:#8fa2ad;font-family:%1;font-size:12px;padding-left:8px;background:#23272d;}"
    "QLabel[MouseHover=true]{color:#ffffff;font-family:%1;font-size:12px;padding-left:8px;background:transparent;}"
    "QPushButton{border-image:url(%2); margin:6 10 6 10;}"
    "QPushButton[MouseHover=true]{border-image:url(%3); margin:6 10 6 10;}";
// On the 22 by 22 button of flag 2, a margin of 6 leaves a 10 by 10 picture. The hovered label
// names no text colour and so keeps the one of the plain QLabel rule.
const char* const kDarkCompact =
    "QWidget#m_ContentWidget{background:#1C1E22;;}QWidget#m_ContentWidget[MouseHover=true]{background:#1C1E22;}"
    "QLabel{color:#8fa2ad;font-family:%1;font-size:12px;background:#23272D;border-bottom:1 solid #17191d;}"
    "QLabel[MouseHover=true]{font-family:%1;font-size:12px;background:#17191d;}"
    "QPushButton{border-image:url(%2); margin:6;}QPushButton[MouseHover=true]{border-image:url(%3);margin:6; }";
const char* const kLightHoverIcon =
    "QWidget#m_ContentWidget{background:#f0eeee;;}QWidget#m_ContentWidget[MouseHover=true]{background:#f2868b;}"
    "QLabel{color:#777777;font-family:%1;font-size:12px;padding-left:8px;background:#f6f6f6;}"
    "QLabel[MouseHover=true]{color:#ffffff;font-family:%1;font-size:12px;padding-left:8px;background:transparent;}"
    "QPushButton{border-image:url(%2); margin:11 15 11 15;}"
    "QPushButton[MouseHover=true]{border-image:url(%3); margin:11 15 11 15;}";

// One pass over the template, so a path holding "%2" stays as it is.
QString Sheet(const char* tpl, const QString& normal, const QString& hover = QString()) {
  return QString::fromUtf8(tpl).arg(QString::fromUtf8(kFont), normal, hover);
}

// The dot entry of SwitchAction and FuquanAction.
QWidget* DotEntry(QWidget* parent, bool selected, const QString& text) {
  // Text and state are read once, so a later change of the action's text does not reach a row
  // already built.
  QWidget* widget = new QWidget(parent);
  QHBoxLayout* layout = new QHBoxLayout(widget);
  QLabel* dot = new QLabel(widget);
  dot->setPixmap(QPixmap(selected ? ":/MenuCombox/Resources/MenuCombox/point_select.png"
                                  : ":/MenuCombox/Resources/MenuCombox/point_unselect.png"));
  layout->addWidget(dot);
  if (!text.isEmpty()) layout->addWidget(new QLabel(text, widget));
  widget->setStyleSheet("QWidget::hover{background:#748caa;}");
  return widget;
}

}  // namespace

CActionContentWidget::CActionContentWidget(QWidget* parent) : QWidget(parent) {
  m_contentWidget = new QWidget(this);
  m_contentWidget->setObjectName("m_ContentWidget");
  m_contentWidget->setFixedSize(140, 36);
  m_iconButton = new QPushButton(m_contentWidget);
  m_iconButton->setObjectName("ActionIcon");
  m_iconButton->setFixedWidth(44);
  m_textLabel = new QLabel(m_contentWidget);
  m_textLabel->setObjectName("m_ActText");

  QHBoxLayout* row = new QHBoxLayout(m_contentWidget);
  row->setMargin(0);
  row->setSpacing(0);
  row->addWidget(m_iconButton);
  row->addWidget(m_textLabel);
  QVBoxLayout* column = new QVBoxLayout(this);
  column->setMargin(0);
  column->setSpacing(0);
  column->addWidget(m_contentWidget);

  connect(m_iconButton, &QPushButton::clicked, this, &CActionContentWidget::IconClicked);
}

CActionContentWidget::~CActionContentWidget() = default;

void CActionContentWidget::SetContentText(const QString& text) { m_textLabel->setText(text); }

QString CActionContentWidget::GetContentText() { return m_textLabel->text(); }

void CActionContentWidget::SetItemIcon(const QString& icon) { setStyleSheet(Sheet(kLightOneIcon, icon)); }

// With a flag other than 1 or 2 the current sheet stays and both paths are dropped.
void CActionContentWidget::SetItemIcon(const QString& normal, const QString& hover) {
  if (m_itemFlag == 1) {
    setStyleSheet(Sheet(kDark, normal, hover));
  } else if (m_itemFlag == 2) {
    setStyleSheet(Sheet(kDarkCompact, normal, hover));
  }
}

// Applies the light sheet whatever the flag is; the third argument selects this overload and its
// value is ignored.
void CActionContentWidget::SetItemIcon(const QString& normal, const QString& hover, const QString&) {
  setStyleSheet(Sheet(kLightHoverIcon, normal, hover));
}

void CActionContentWidget::SetBackgroundRole(bool hover) {
  m_contentWidget->setProperty("MouseHover", hover);
  m_iconButton->setProperty("MouseHover", hover);
  m_textLabel->setProperty("MouseHover", hover);
  // Qt does not match property selectors again when a property changes, so the style is reset
  // after all three are set.
  FennimorUtil::ResetStyleSheet(this);
}

// Leaves the style sheet alone: after a change of flag the icons must be set again to get the
// matching template. Flag 2 keeps the width, 140 from the constructor, so the caption gets 140 -
// 22 = 118.
void CActionContentWidget::SetItemFlag(int flag) {
  m_itemFlag = flag;
  if (flag == 1) {
    m_contentWidget->setFixedSize(140, 36);
    m_iconButton->setFixedWidth(44);
    m_iconButton->setFixedHeight(36);
  } else if (flag == 2) {
    m_contentWidget->setFixedHeight(22);
    m_iconButton->setFixedSize(22, 22);
  }
}

void CActionContentWidget::enterEvent(QEvent* event) { QWidget::enterEvent(event); }

void CActionContentWidget::leaveEvent(QEvent* event) { QWidget::leaveEvent(event); }

bool CActionContentWidget::eventFilter(QObject* watched, QEvent* event) {
  return QWidget::eventFilter(watched, event);
}

CActionItem::CActionItem(const QString& text, QWidget* parent, int flag) : QWidgetAction(parent), m_menu(parent) {
  setEnabled(true);
  m_content = new CActionContentWidget();
  m_content->SetItemFlag(flag);
  m_content->SetContentText(text);
  connect(m_content, &CActionContentWidget::IconClicked, this, &CActionItem::IconClickedSlots);
  // The action owns the entry from now on (QWidgetAction deletes it).
  setDefaultWidget(m_content);
}

CActionItem::~CActionItem() = default;

void CActionItem::SetContentText(const QString& text) { m_content->SetContentText(text); }

void CActionItem::SetItemIcon(const QString& normal, const QString& hover) { m_content->SetItemIcon(normal, hover); }

void CActionItem::SetToolTip(const QString& tip) { m_content->setToolTip(tip); }

QWidget* CActionItem::contentWidget() const { return m_content; }

bool CActionItem::IsMHover() const { return m_hover; }

void CActionItem::SetMHover(bool hover) { m_hover = hover; }

// There is one content widget per action, so a second container that asks for it takes it from the
// first.
QWidget* CActionItem::createWidget(QWidget* parent) {
  m_content->setParent(parent);
  return m_content;
}

void CActionItem::deleteWidget(QWidget* widget) { QWidgetAction::deleteWidget(widget); }

// The button inside the entry takes the click, so the menu neither activates the action nor closes
// by itself; both are done here. Directly connected listeners run before the menu is hidden.
void CActionItem::IconClickedSlots() {
  emit triggered(false);
  if (m_menu) m_menu->hide();
}

SwitchAction::SwitchAction(bool selected, QObject* parent) : QWidgetAction(parent), m_selected(selected) {}

SwitchAction::~SwitchAction() = default;

QWidget* SwitchAction::createWidget(QWidget* parent) { return DotEntry(parent, m_selected, text()); }

FuquanAction::FuquanAction(bool selected, QObject* parent) : QWidgetAction(parent), m_selected(selected) {}

FuquanAction::~FuquanAction() = default;

QWidget* FuquanAction::createWidget(QWidget* parent) { return DotEntry(parent, m_selected, text()); }
