/*
 * Implements the page stack that the start-up modules share, the error and success pages on it,
 * and the tab-order chains. Positions 0 and 1 hold the error and success pages, so a module's own
 * page numbers are shifted by 2. Two positions steer the control flow: m_home is shown whenever
 * the module appears, and m_last is where the first button of an error or success page leads. A
 * module inserts its pages, then sets its home page; until then both positions are 0, the error
 * page.
 */
#include "startup/StartupModule.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "widgets/framework/FennimorUtil.h"

namespace {

// %1 becomes the page's object name prefix, at each place it occurs. The pressed rule stands after
// the hover rule because both match while the button is held under the pointer, and the later one
// wins.
const char kPageStyle[] =
    "QLabel#%1_ErrorTextLabel{background:transparent;font-family:\"微软雅黑\";font-size:18px;color:#a8a8a8;}"
    "QPushButton#%1_FirstBtn{border:none;font-family:\"微软雅黑\";font-size:18px;color:#ffffff;"
    "background-image:url(:/startup/Resources/startup/common/next_default.png);}"
    "QPushButton#%1_FirstBtn:hover{background-image:url(:/startup/Resources/startup/common/next_hover.png);}"
    "QPushButton#%1_FirstBtn:pressed{background-image:url(:/startup/Resources/startup/common/next_clicked.png);}";

// Builds the shared layout of the error and success pages.
template <class Page>
void BuildPage(Page* page, const QString& prefix, const QString& text, const QString& firstText, QPushButton* second,
               QPushButton** first, QLabel** label) {
  // The new button and label go back through `first` and `label`, so the page can keep them in its
  // members; setText relies on that label.
  auto* layout = new QVBoxLayout(page);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addSpacing(120);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  row->addSpacing(92);
  auto* icon = new QLabel(page);
  icon->setObjectName(prefix + "_ErrorIconLabel");
  icon->setFixedSize(38, 38);
  row->addWidget(icon);
  row->addSpacing(10);
  // The texts are often the service's messages.
  *label = new QLabel(page);
  FennimorUtil::SetPlainText(*label, text);
  (*label)->setObjectName(prefix + "_ErrorTextLabel");
  (*label)->setWordWrap(true);
  row->addWidget(*label);
  row->addStretch();
  layout->addLayout(row);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch();
  *first = new QPushButton(firstText, page);
  (*first)->setObjectName(prefix + "_FirstBtn");
  (*first)->setFixedSize(143, 35);
  buttons->addWidget(*first);
  if (second) {
    buttons->addSpacing(26);
    // The caller's button becomes a child of the page, which deletes it from then on.
    second->setParent(page);
    buttons->addWidget(second);
  }
  buttons->addStretch();
  layout->addLayout(buttons);
  layout->addSpacing(60);
  // The prefix is filled in before the icon rule is appended, so the appended text is not searched
  // for placeholders.
  QString style = QString::fromUtf8(kPageStyle).arg(prefix);
  if (prefix == "StartupErrorPage") {
    style += "QLabel#StartupErrorPage_ErrorIconLabel{image:url(:/startup/Resources/startup/common/error.png);}";
  } else {
    style += "QLabel#StartupSuccessPage_ErrorIconLabel{background-color:#FF0000;}";
  }
  page->setStyleSheet(style);
  // Page is the concrete class, so the same line relays the click to the matching signal of either
  // page, though the two share no base of their own.
  QObject::connect(*first, &QPushButton::clicked, page, &Page::signalFirstButtonClicked);
  if (second) QObject::connect(second, &QPushButton::clicked, page, &Page::signalSecondButtonClicked);
}

QString ButtonText(const QString& text) { return text.isEmpty() ? QString::fromUtf8("确 认") : text; }

}  // namespace

StartupErrorPage::StartupErrorPage(QWidget* parent, const QString& text, const QString& firstText,
                                   QPushButton* second)
    : QWidget(parent), m_text(text), m_firstText(ButtonText(firstText)), m_second(second) {
  BuildPage(this, "StartupErrorPage", m_text, m_firstText, m_second, &m_first, &m_label);
}

void StartupErrorPage::setText(const QString& text) {
  m_text = text;
  FennimorUtil::SetPlainText(m_label, text);
}

StartupSuccessPage::StartupSuccessPage(QWidget* parent, const QString& text, const QString& firstText,
                                       QPushButton* second)
    : QWidget(parent), m_text(text), m_firstText(ButtonText(firstText)), m_second(second) {
  BuildPage(this, "StartupSuccessPage", m_text, m_firstText, m_second, &m_first, &m_label);
}

void StartupSuccessPage::setText(const QString& text) {
  m_text = text;
  FennimorUtil::SetPlainText(m_label, text);
}

// Both first buttons lead to slotSwitchToLastPage, so a failure or success page needs no wiring in
// the derived module.
StartupModule::StartupModule(QWidget* parent)
    : QWidget(parent),
      m_stack(new QStackedLayout(this)),
      m_error(new StartupErrorPage(this)),
      m_success(new StartupSuccessPage(this)) {
  m_stack->insertWidget(0, m_error);
  m_stack->insertWidget(1, m_success);
  connect(m_error, &StartupErrorPage::signalFirstButtonClicked, this, &StartupModule::slotSwitchToLastPage);
  connect(m_success, &StartupSuccessPage::signalFirstButtonClicked, this, &StartupModule::slotSwitchToLastPage);
}

// The stack appends a position past its end, so pages must be inserted in rising order from 0 for
// page i to land at i + 2.
void StartupModule::insertPage(int page, QWidget* widget) { m_stack->insertWidget(page + 2, widget); }

// Also resets the return target: setHomePage(0) makes both m_home and m_last 2.
void StartupModule::setHomePage(int page) {
  m_home = m_last = page + 2;
  m_stack->setCurrentIndex(m_home);
}

// The page shown becomes the return target too: after switchPage(1) an error page leads back to
// position 3.
void StartupModule::switchPage(int page) {
  m_last = page + 2;
  m_stack->setCurrentIndex(m_last);
}

// Leaves m_last alone, so the return target may differ from the page now shown.
void StartupModule::showHomePage() { m_stack->setCurrentIndex(m_home); }

// The error page's own position is not put into m_last; otherwise its button would lead back to
// itself. With returnPage 0 the button goes to position 2.
void StartupModule::showErrorPage(const QString& text, int returnPage) {
  if (returnPage != -1) m_last = returnPage + 2;
  m_error->setText(text);
  m_stack->setCurrentIndex(0);
}

void StartupModule::showSuccessPage(const QString& text, int returnPage) {
  if (returnPage != -1) m_last = returnPage + 2;
  m_success->setText(text);
  m_stack->setCurrentIndex(1);
}

int StartupModule::currentPosition() const { return m_stack->currentIndex(); }

void StartupModule::slotSwitchToLastPage() { m_stack->setCurrentIndex(m_last); }

// A request numbered 5 finds the counter at 6 after a show, so isCurrentRequest(5) turns false.
// This also happens when the dialog's stack switches back to the module.
void StartupModule::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Replies still outstanding are dropped; the user starts at the first page.
  ++m_requests;
  showHomePage();
}

// A chain number out of range or a null widget is ignored. In a chain of three, position 7 becomes
// 3 and appends, while -1 becomes 0 and goes to the front. A widget already in the chain keeps its
// place.
void SetTabOrderIndexIF::SetTabOrderIndex(int position, QWidget* widget, int chain) {
  if (chain < 0 || chain >= kChains || !widget) return;
  QList<QWidget*>& list = m_chains[chain];
  if (!list.contains(widget)) {
    if (position > list.size() - 1) position = list.size();
    list.insert(qMax(0, position), widget);
  }
  UpdateTabOrder(chain);
}

void SetTabOrderIndexIF::UpdateTabOrder(int chain) {
  if (chain < 0 || chain >= kChains) return;
  const QList<QWidget*>& list = m_chains[chain];
  // Links neighbours from front to back: A, B, C gives A to B, then B to C. Chains of none or one
  // have no pair to link.
  for (int k = 0; k + 1 < list.size(); ++k) QWidget::setTabOrder(list[k], list[k + 1]);
}
