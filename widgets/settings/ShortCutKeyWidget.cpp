/*
 * Shows the shortcut help list in one frameless window shared by the program. Instance creates the
 * window on first use and sets the widget it is to be centred on; the caller then calls show(),
 * and showEvent does the moving. Closing merely hides it, so the same window comes back next time.
 * The layout's margin leaves a transparent border in which paintEvent draws the shadow.
 */
#include "widgets/settings/ShortCutKeyWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ShortCutKeyModel.h"
#include "widgets/framework/Compositor.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/table/CustomTableView.h"

namespace {

// The # selectors repeat the object names given in InitializeUI, odd spellings such as WidgetTtile
// included. Both sides have to change together.
const char kShortCutStyleSheet[] =
    "QWidget:focus{outline: none;}"
    "QWidget#WidgetTtile{background-color:#17191d;}"
    "QLabel#LabelTitle{font-size:14px;color:#cccccc;font-weight:bold;}"
    "QPushButton#BtnClose{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_Close_Normal.png);}"
    "QPushButton#BtnClose:hover{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_Close_Hover.png);}"
    "QPushButton#BtnClose:pressed{border-image:url(:/PromptMessage/Resources/PromptMessage/Delete_Close_Press.png);}"
    "QWidget#SplineTop{background-color:#141617;}"
    "QWidget#SplineBottom{background-color:#1c1e22;}"
    "QTableView{border: none;background:#141617; gridline-color:#23272d;color:#cccccc;}"
    "QTableView::item {padding-left:10px;background:#141617;color:#cccccc;font-size:12px;}"
    "QTableView::item:selected {background:#102848;color:#cccccc;font-size:12px;}"
    "QHeaderView::section:horizontal{color:#cccccc;font-size:12px;margin:0px;padding:0px;border: none; border-right: 1px solid #23272d;border-bottom: 1px solid #23272d;background: #1c1e22;;padding-left:10px;}"
    "QHeaderView::section:horizontal:hover{border: none;color: #ffffff;background: #1d6ff2;}"
    "QScrollBar:vertical{background-color:#1C1E22;width:9px;margin:0;padding-top:8px;padding-bottom:8px;}"
    "QScrollBar::handle:vertical{background-color:rgba(210,210,210,76);min-height:40px;border-radius:4px;}"
    "QScrollBar::handle:vertical:hover{width:7px;border-radius:4px;background-color:#6C6D6F;}"
    "QScrollBar::handle:vertical:pressed{width:7px;border-radius:4px;background-color:#2F3338;}"
    "QScrollBar::add-line:vertical{height:8px;subcontrol-position:bottom;subcontrol-origin:margin;background-color:#1C1E22;border-image:url(:/optiona/search/Resources/optional/search/scroll_bottom_normal.png);}"
    "QScrollBar::add-line:vertical:hover{border-image:url(:/optiona/search/Resources/optional/search/scroll_bottom_hover.png);}"
    "QScrollBar::add-line:vertical:pressed{border-image:url(:/optiona/search/Resources/optional/search/scroll_bottom_pressed.png);}"
    "QScrollBar::sub-line:vertical{height:8px;subcontrol-position:top;subcontrol-origin:margin;background-color:#1C1E22;border-image:url(:/optiona/search/Resources/optional/search/scroll_top_normal.png);}"
    "QScrollBar::sub-line:vertical:hover{border-image:url(:/optiona/search/Resources/optional/search/scroll_top_hover.png);}"
    "QScrollBar::sub-line:vertical:pressed{border-image:url(:/optiona/search/Resources/optional/search/scroll_top_pressed.png);}"
    "QScrollBar::sub-page:vertical{background-color:#1C1E22;border-top-left-radius:4px;border-top-right-radius:4px;}"
    "QScrollBar::add-page:vertical{background-color:#1C1E22;border-bottom-left-radius:4px;border-bottom-right-radius:4px;}"
    "QScrollBar:horizontal{background-color:#1C1E22;width:9px;margin:0;padding-left:8px;padding-right:8px;}"
    "QScrollBar::handle:horizontal{background-color:rgba(210,210,210,76);min-width:40px;border-radius:4px;}"
    "QScrollBar::handle:horizontal:hover{width:7px;border-radius:4px;background-color:#6C6D6F;}"
    "QScrollBar::handle:horizontal:pressed{width:7px;border-radius:4px;background-color:#2F3338;}"
    "QScrollBar::add-line:horizontal{width:8px;subcontrol-position:right;subcontrol-origin:margin;background-color:#1C1E22;border-image:url(:/optiona/search/Resources/optional/search/scroll_right_normal.png);}"
    "QScrollBar::add-line:horizontal:hover{border-image:url(:/optiona/search/Resources/optional/search/scroll_right_hover.png);}"
    "QScrollBar::add-line:horizontal:pressed{border-image:url(:/optiona/search/Resources/optional/search/scroll_right_pressed.png);}"
    "QScrollBar::sub-line:horizontal{width:8px;subcontrol-position:left;subcontrol-origin:margin;background-color:#1C1E22;border-image:url(:/optiona/search/Resources/optional/search/scroll_left_normal.png);}"
    "QScrollBar::sub-line:horizontal:hover{border-image:url(:/optiona/search/Resources/optional/search/scroll_left_hover.png);}"
    "QScrollBar::sub-line:horizontal:pressed{border-image:url(:/optiona/search/Resources/optional/search/scroll_left_pressed.png);}"
    "QScrollBar::sub-page:horizontal{background-color:#1C1E22;border-top-left-radius:4px;border-top-right-radius:4px;}"
    "QScrollBar::add-page:horizontal{background-color:#1C1E22;border-bottom-left-radius:4px;border-bottom-right-radius:4px;}";

// Alpha of the shadow ring d pixels outside the panel.
int ShadowAlpha(int d) {
  // paintEvent counts d inward from the window's edge, so the ring beside the panel has the
  // largest d and is the darkest. The exponent rises in steps: d = 1 gives 1, d = 4 gives 4^1.2 =
  // 5.2, cut to 5, and d = 10 gives 10^1.4 = 25.1, cut to 25.
  const double p = d <= 3 ? 1.1 : d <= 5 ? 1.2 : d <= 8 ? 1.3 : d <= 10 ? 1.4 : 1.5;
  // The cap matters from d = 41, where 41^1.5 is about 262 and would be no valid alpha.
  return std::min(255, static_cast<int>(std::floor(std::pow(d, p))));
}

}  // namespace

ShortCutKeyWidget* ShortCutKeyWidget::m_ShortCutKeyWidget = nullptr;

// Returns the shared window, which the caller must not treat as its own. The anchor is replaced at
// every call, also by null, so call this before show(). There is no lock: like other widget code
// it belongs on the GUI thread.
ShortCutKeyWidget* ShortCutKeyWidget::Instance(QWidget* anchor) {
  // Created without a parent, so the window does not die with the widget it was first opened from.
  if (!m_ShortCutKeyWidget) m_ShortCutKeyWidget = new ShortCutKeyWidget(nullptr);
  m_ShortCutKeyWidget->SetMoveWidget(anchor);
  return m_ShortCutKeyWidget;
}

ShortCutKeyWidget::ShortCutKeyWidget(QWidget* parent) : QWidget(parent) {
  setWindowFlags(Qt::FramelessWindowHint);
  // Leaves pixels nobody paints see-through, which the shadow border needs.
  setAttribute(Qt::WA_TranslucentBackground);
  // setWindowFlags replaces the whole set, so the flags already there are added back in.
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  // Closing the help list never ends the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  m_resizeHandler.setWidgetResizable(true);
  m_resizeHandler.activateOn(this);
  setWindowIcon(QIcon(":/Icon/Resources/quorvane.ico"));
  setWindowTitle(QStringLiteral("Quorvane快捷键说明"));
  setStyleSheet(kShortCutStyleSheet);
  InitializeUI();
  // Needs the table view made by InitializeUI.
  InitializeModel();
}

// Clears the shared pointer so that a later Instance call builds a new window instead of returning
// a dead one.
ShortCutKeyWidget::~ShortCutKeyWidget() {
  if (m_ShortCutKeyWidget == this) m_ShortCutKeyWidget = nullptr;
}

// Takes effect at the next show; a window already visible stays where it is.
void ShortCutKeyWidget::SetMoveWidget(QWidget* anchor) { m_anchor = anchor; }

void ShortCutKeyWidget::InitializeUI() {
  setObjectName("ShortCutKeyWidget");
  // The layout uses the width ShadowMargin returns, and paintEvent later reads it back from the
  // layout.
  m_shadowWidth = fennimor::ShadowMargin(m_shadowWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(m_shadowWidth, m_shadowWidth, m_shadowWidth, m_shadowWidth);
  layout->setSpacing(0);

  auto* title = new QWidget(this);
  title->setObjectName("WidgetTtile");
  title->setFixedHeight(30);
  auto* titleLayout = new QHBoxLayout(title);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->setSpacing(0);
  titleLayout->addSpacing(8);
  auto* logo = new QLabel(title);
  logo->setFixedSize(18, 18);
  logo->setFocusPolicy(Qt::NoFocus);
  logo->setPixmap(QPixmap(":/PromptMessage/Resources/PromptMessage/Delete_Logo.png"));
  titleLayout->addWidget(logo);
  titleLayout->addSpacing(6);
  auto* label = new QLabel(QStringLiteral("快捷键设置"), title);
  label->setObjectName("LabelTitle");
  titleLayout->addWidget(label);
  titleLayout->addStretch(1);
  auto* close = new QPushButton(title);
  close->setObjectName("BtnClose");
  close->setFixedSize(18, 18);
  // close() hides the window without deleting it, as WA_DeleteOnClose is not set here, so the
  // shared pointer stays valid.
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  titleLayout->addWidget(close);
  titleLayout->addSpacing(8);
  layout->addWidget(title);

  auto* top = new QWidget(this);
  top->setObjectName("SplineTop");
  top->setFixedHeight(4);
  layout->addWidget(top);
  // Made without a parent; adding it to the layout hands it to this window.
  m_tableView = new CustomTableView(true, nullptr);
  m_tableView->SetTableHeaderHegiht(24);
  m_tableView->SetDefaultRowHeight(24);
  m_tableView->SetSortIndicatorShow(false);
  layout->addWidget(m_tableView);
  auto* bottom = new QWidget(this);
  bottom->setObjectName("SplineBottom");
  bottom->setFixedHeight(24);
  layout->addWidget(bottom);
  // The title, the two strips and the bottom bar leave 400 - 30 - 4 - 24 = 342 px at most for the
  // table. Its 17 rows of 24 px need 408, so the list scrolls vertically.
  resize(630, 400);
}

void ShortCutKeyWidget::InitializeModel() {
  auto* model = new ShortCutKeyModel(this);
  // The model goes in first, because it supplies the two columns sized below.
  m_tableView->SetCustomModel(model, nullptr, 0);
  // 150 + 470 = 620, which leaves 10 of the window's 630 px for the left and right margins
  // together.
  m_tableView->SetColumWidth(0, 150);
  m_tableView->SetColumWidth(1, 470);
  // The two widths fill the window exactly, but the view's frame and its
  // vertical scroll bar take a few pixels of the descriptions' blank end: a
  // horizontal scroll bar for those would only cover the last row.
  m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Moves the window before passing the event on. This happens at each show, so a list the user has
// dragged away returns to its anchor the next time it is opened.
void ShortCutKeyWidget::showEvent(QShowEvent* event) {
  FennimorUtil::MoveAppointWidget(m_anchor, this);
  QWidget::showEvent(event);
}

// Fills the panel inside the margin with white and then draws the shadow as one-pixel frames
// around it. The children cover the panel with their own backgrounds.
void ShortCutKeyWidget::paintEvent(QPaintEvent*) {
  // Taken from the layout, so the painted panel and the contents start at the same pixel.
  const int s = layout() ? layout()->contentsMargins().left() : m_shadowWidth;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  // With a margin of 5, a 630 by 400 window gets a panel of 620 by 390.
  path.addRect(s, s, width() - 2 * s, height() - 2 * s);
  painter.fillPath(path, QBrush(Qt::white));
  // Goes from the panel outwards: for s = 5, d runs from 5 to 1 and the alpha falls from 6 to 1.
  // With a margin of 0 the loop does nothing and the panel fills the window.
  for (int i = 0; i < s; ++i) {
    const int d = s - i;
    painter.setPen(QColor(0, 0, 0, ShadowAlpha(d)));
    painter.drawRect(d, d, width() - 2 * d, height() - 2 * d);
  }
}
