/*
 * Builds the page's panes and keeps them in step with two singletons, IRModel for the data and
 * IRSelectionModel for the current column and row. A column click switches the card stack at once,
 * stores the selection and then sends the model a request. The model's update signals arrive
 * queued and refresh the title bar, the lists and the detail pane in that order. A card click
 * travels as a URL through the stack to the detail pane. InitializePlugin makes both the panes and
 * these connections, so the page shows nothing before it has run.
 */
#include "news/reference/InternalReferenceWidget.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "news/reference/IRModel.h"
#include "news/reference/IntRefSubjectList.h"
#include "widgets/controls/HToVBoxLayout.h"
#include "widgets/web/CWebBridge.h"
#include "widgets/web/WebWidget.h"

IntRefTitleButton::IntRefTitleButton(QWidget* parent) : QPushButton(parent) {
  setMinimumHeight(29);
  setCheckable(true);
  setChecked(false);
  connect(this, &QPushButton::clicked, this, &IntRefTitleButton::onClicked, Qt::DirectConnection);
  setStyleSheet(QString::fromUtf8(
      "QPushButton{border-top: 2px solid #1c1e22;border-left: 1px solid #1c1e22;border-right: 1px solid #1c1e22;"
      "border-bottom: 2px solid #1c1e22;background-color:#23272d;font-family:微软雅黑;font-size:14px; font:normal;"
      " color:#8fa2ad;}"
      "QPushButton:checked{background-color:#012E98;color:#ffffff;}"
      "QPushButton:hover:!checked{background-color:#1D3662;color:#ffffff;}"));
}

// Adds the button's own pointer to Qt's plain click, so the bar needs just one slot for all its
// buttons.
void IntRefTitleButton::onClicked() { emit clickedA(this); }

void IntRefTitleButton::setSelected(bool selected) { setChecked(selected); }

// The minimum width is measured with an 18 px font made here, not with the font of the button's
// style sheet. A text that measures 72 px gives 72 + 10 = 82.
void IntRefTitleButton::SetTitle(const QString& text) {
  setText(text);
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(18);
  m_minimumWidth = QFontMetrics(font).horizontalAdvance(text) + 10;
  setMinimumWidth(m_minimumWidth);
}

IntRefTitleBar::IntRefTitleBar(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* content = new QWidget(this);
  content->setObjectName("TitleBarContentWidget");
  layout->addWidget(content);
  m_contentLayout = new QVBoxLayout(content);
  m_contentLayout->setContentsMargins(0, 0, 0, 0);
  m_contentLayout->setSpacing(0);
  auto* area = new QWidget(this);
  area->setObjectName("TitleBarListWidget");
  area->setAutoFillBackground(true);
  m_contentLayout->addWidget(area);
  m_buttonLayout = new HToVBoxLayout(area);
  m_buttonLayout->setContentsMargins(0, 0, 0, 0);
  m_buttonLayout->setSpacing(0);
  // All buttons are made here, hidden, and later only retitled, shown or hidden. Thus any index
  // from 0 to kButtons - 1 stays valid however many columns the model has.
  for (int i = 0; i < kButtons; ++i) {
    auto* button = new IntRefTitleButton(this);
    connect(button, &IntRefTitleButton::clickedA, this, &IntRefTitleBar::onItemClicked, Qt::DirectConnection);
    button->hide();
    m_buttonLayout->addWidget(button);
    m_buttons.push_back(button);
  }
  setStyleSheet(
      "QWidget#TitleBarContentWidget{background-color:#1c1e22;}"
      "QWidget#TitleBarListWidget{background-color:#1c1e22;}");
}

// Clears every check and hides the buttons past the model's columns, then titles and shows the
// rest. With 5 columns, buttons 5 to 29 are hidden and 0 to 4 shown; with 35, the last five
// columns get no button.
void IntRefTitleBar::updateView() {
  IRModel* model = IRModel::Instance();
  const int n = model->columnCount();
  for (int k = 0; k < kButtons; ++k) {
    m_buttons[k]->setChecked(false);
    if (k >= n) m_buttons[k]->hide();
  }
  for (int k = 0; k < n && k < kButtons; ++k) {
    m_buttons[k]->SetTitle(model->headerData(k, Qt::Horizontal, Qt::DisplayRole).toString());
    m_buttons[k]->show();
  }
  // Runs after the loops because titles set the minimum widths and the number of shown buttons has
  // just changed.
  m_buttonLayout->onResizing();
  int selected = IRSelectionModel::Instance()->currentColumn();
  // A negative column, or one beyond the model or the buttons, leaves no button checked.
  if (selected >= 0 && selected < n && selected < kButtons) m_buttons[selected]->setChecked(true);
}

void IntRefTitleBar::onItemClicked(IntRefTitleButton* btn) {
  const int n = std::min(IRModel::Instance()->columnCount(), kButtons);
  for (int k = 0; k < n; ++k) m_buttons[k]->setChecked(false);
  // Qt has already toggled the checkable button by now, so a click on the selected one has
  // unchecked it. This line makes it stay selected.
  btn->setChecked(true);
  // Expects one of the bar's own buttons: any other pointer would give kButtons, which is no
  // column.
  int index = static_cast<int>(std::find(m_buttons.begin(), m_buttons.end(), btn) - m_buttons.begin());
  // InitializePlugin connects this directly to the stack, so the column's list exists and is in
  // front before the selection is stored and the request goes out.
  emit signalTitleBarClicked(index);
  IRSelectionModel::Instance()->setCurrent(index, 0);
  IRModel::Instance()->Request(index, 2, 0);
}

void IntRefTitleBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_buttonLayout->onResizing();
}

IntRefStackedListWidget::IntRefStackedListWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("IntRefStackedListWidget_thisWidget");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_stack = new QStackedLayout;
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_stack->setSpacing(0);
  layout->addLayout(m_stack);
  setAutoFillBackground(true);
}

int IntRefStackedListWidget::ListCount() const { return m_stack->count(); }

// The cast holds because setCurrentIndex puts nothing but IntRefSubjectList into the stack. An
// index without a list gives null.
IntRefSubjectList* IntRefStackedListWidget::List(int index) const {
  return static_cast<IntRefSubjectList*>(m_stack->widget(index));
}

IntRefSubjectList* IntRefStackedListWidget::CurrentList() const {
  return static_cast<IntRefSubjectList*>(m_stack->currentWidget());
}

void IntRefStackedListWidget::setCurrentIndex(int index) {
  if (index < 0) return;
  // Fills every gap so that a list's place in the stack equals its column number. With one list
  // present, index 3 makes lists 1, 2 and 3; lists made earlier are reused.
  while (m_stack->count() <= index) {
    auto* list = new IntRefSubjectList(this);
    connect(list, &IntRefSubjectList::signalNewsItemClicked, this, &IntRefStackedListWidget::signalNewsItemClicked,
            Qt::DirectConnection);
    m_stack->addWidget(list);
  }
  m_stack->setCurrentIndex(index);
}

void IntRefStackedListWidget::updateView() {
  int column = IRSelectionModel::Instance()->currentColumn();
  if (column < 0) return;
  // Must come before List(column), which would be null for a column not visited yet.
  setCurrentIndex(column);
  List(column)->updateView();
}

void IntRefStackedListWidget::updateViewAndResetPosition() {
  int column = IRSelectionModel::Instance()->currentColumn();
  if (column < 0) return;
  setCurrentIndex(column);
  List(column)->updateViewAndResetPosition();
}

IntRefDetail::IntRefDetail(const shell::Services& services, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QWidget;
  frame->setObjectName("IntRefDetail_WebWidgetBack");
  layout->addWidget(frame);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(1, 1, 0, 0);
  frameLayout->setSpacing(0);
  m_bridge = new CWebBridge(services, frame);
  m_web = new WebWidget(services, frame);
  m_web->SetCallJSObject("QuorvaneBridge", m_bridge);
  frameLayout->addWidget(m_web);
}

void IntRefDetail::updateView(QString url) {
  // Model updates can repeat the same selection, and loading again would throw away the reader's
  // place in the article. An empty URL keeps the present article on screen.
  if (url.isEmpty() || url == m_url) return;
  m_url = url;
  m_web->LoadUrl(url);
}

void IntRefDetail::openClicked(QString url) {
  if (url.isEmpty() || url == m_url) return;
  // Shared with updateView, so the refresh that follows a click on this article does not load it a
  // second time.
  m_url = url;
  m_web->LoadUrlForUser(url);
}

InternalReferenceWidget::InternalReferenceWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  RegisterPluginManager();
  // Done in the constructor so that the model has its services before OnPageShow sends the first
  // request.
  IRModel::Instance()->SetServices(m_services);
}

InternalReferenceWidget::~InternalReferenceWidget() { UnregisterPluginManager(); }

void InternalReferenceWidget::InitializePlugin() {
  // The title bar doubles as the mark that the page is built. A second run would otherwise make
  // the panes again and connect the model's signals twice.
  if (m_titleBar) return;
  ScopeTimer timer(L"专栏页面构造时长");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_titleBar = new IntRefTitleBar(this);
  layout->addWidget(m_titleBar);

  m_splitter = new QSplitter(Qt::Horizontal, this);
  m_splitter->setStyleSheet("QSplitter{background-color:#23272d;}");
  m_splitter->setContentsMargins(0, 4, 0, 0);
  m_splitter->setHandleWidth(0);
  m_splitter->setChildrenCollapsible(false);
  layout->addWidget(m_splitter);

  m_lists = new IntRefStackedListWidget(this);
  connect(m_titleBar, &IntRefTitleBar::signalTitleBarClicked, m_lists, &IntRefStackedListWidget::setCurrentIndex,
          Qt::DirectConnection);
  m_lists->setMinimumWidth(225);
  m_splitter->addWidget(m_lists);

  auto* separator = new QLabel(this);
  separator->setFixedWidth(4);
  separator->setStyleSheet("QLabel{background-color:#23272d;}");
  m_splitter->addWidget(separator);

  // Queued, so the card's click handling has returned before the article starts to load.
  m_detail = new IntRefDetail(m_services, this);
  connect(m_lists, &IntRefStackedListWidget::signalNewsItemClicked, m_detail, &IntRefDetail::openClicked,
          Qt::QueuedConnection);
  m_detail->setMinimumWidth(225);
  m_splitter->addWidget(m_detail);

  // Handle 1 lies between the lists and the separator; disabled, it cannot be dragged.
  m_splitter->handle(1)->setEnabled(false);
  m_splitter->setSizes({304, 4});
  // Index 2 is the detail pane: it takes the extra width when the page grows, while the lists keep
  // theirs.
  m_splitter->setStretchFactor(2, 1);
  layout->setStretchFactor(m_titleBar, 1);
  layout->setStretchFactor(m_splitter, 100);

  IRModel* model = IRModel::Instance();
  // Queued, so a signal the model emits during Request is handled after the title bar's click slot
  // has finished, not in the middle of it.
  connect(model, &IRModel::signalViewUpdate, this, &InternalReferenceWidget::updateView, Qt::QueuedConnection);
  connect(model, &IRModel::signalViewUpdateAndResetPosition, this,
          &InternalReferenceWidget::updateViewAndResetPosition, Qt::QueuedConnection);
}

void InternalReferenceWidget::OnPageShow(bool show) {
  // Hiding the page sends nothing. The answer comes back through the model's update signals.
  if (show) IRModel::Instance()->Request(0, 1, 3);
}

// With no valid article selected the model's value turns into an empty string, which the detail
// pane ignores.
void InternalReferenceWidget::UpdateDetail() {
  if (!m_detail) return;
  IRSelectionModel* selection = IRSelectionModel::Instance();
  m_detail->updateView(
      IRModel::Instance()->data(selection->currentColumn(), selection->currentRow(), IRRoleUrl).toString());
}

// The null checks cover calls made before InitializePlugin. The detail pane comes last and reads
// the selection afresh from the singletons.
void InternalReferenceWidget::updateView() {
  if (m_titleBar) m_titleBar->updateView();
  if (m_lists) m_lists->updateView();
  UpdateDetail();
}

void InternalReferenceWidget::updateViewAndResetPosition() {
  if (m_titleBar) m_titleBar->updateView();
  if (m_lists) m_lists->updateViewAndResetPosition();
  UpdateDetail();
}
