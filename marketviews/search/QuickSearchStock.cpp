#include "marketviews/search/QuickSearchStock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "base/TaskManager.h"
#include "marketviews/search/StockSearch.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"

namespace {
// How long the typing of the handed characters waits for the pop-up's window
// to become active (keys reach the main window until then) before it types
// anyway.
constexpr int kSearchActivationWaitMs = 500;
// The handed characters are typed this long after a show at the earliest.
constexpr int kSearchReplayDelayMs = 40;
}  // namespace

QuickSearchStock::QuickSearchStock(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  m_replayTimer.setSingleShot(true);
  connect(&m_replayTimer, &QTimer::timeout, this, [this] {
    if (!m_replayDue) return;
    if (isActiveWindow()) ReplayPending();
    else m_activationWait.start(static_cast<int>(base::ScaledMs(kSearchActivationWaitMs).count()));
  });
  m_activationWait.setSingleShot(true);
  connect(&m_activationWait, &QTimer::timeout, this, &QuickSearchStock::ReplayPending);
  InitializeUI();
  InitAlphabet();
  setObjectName("QuickSearchStock");
  // The skin paints the pop-up's own background.
  setAttribute(Qt::WA_StyledBackground);
  // Presses outside, Esc and the application's deactivation close the pop-up
  // whichever window they reach.
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) hide();
  });
}

QuickSearchStock::~QuickSearchStock() { qApp->removeEventFilter(this); }

void QuickSearchStock::InitializeUI() {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* title = new QWidget(this);
  title->setObjectName("SearchTitleBg");
  title->setFixedHeight(24);
  auto* titleRow = new QHBoxLayout(title);
  titleRow->setSpacing(0);
  titleRow->setContentsMargins(12, 0, 7, 0);
  auto* icon = new QLabel(title);
  icon->setObjectName("SearchTitleIcon");
  icon->setFixedSize(14, 14);
  auto* name = new QLabel("Quorvane键盘精灵", title);
  name->setObjectName("SearchTitleName");
  auto* close = new QPushButton(title);
  close->setObjectName("SearchTitleClose");
  close->setFixedSize(18, 18);
  connect(close, &QPushButton::clicked, this, &QuickSearchStock::ClickClose);
  titleRow->addWidget(icon);
  titleRow->addSpacing(3);
  titleRow->addWidget(name);
  titleRow->addStretch();
  titleRow->addWidget(close);
  layout->addWidget(title);

  auto* editBar = new QWidget(this);
  editBar->setObjectName("SearchEditBg");
  editBar->setFixedHeight(22);
  auto* editRow = new QHBoxLayout(editBar);
  editRow->setSpacing(0);
  editRow->setContentsMargins(12, 3, 10, 3);
  auto* editIcon = new QPushButton(editBar);
  editIcon->setObjectName("SearchEditIcon");
  editIcon->setFixedSize(18, 18);
  m_edit = new SearchEdit(editBar);
  m_edit->setObjectName("SearchEditContent");
  m_edit->setPlaceholderText("股票代码/字母/名称");
  connect(m_edit, &QLineEdit::textChanged, this, &QuickSearchStock::FilterStock);
  editRow->addWidget(editIcon);
  editRow->addWidget(m_edit, 1);
  layout->addWidget(editBar);

  m_source = new QStandardItemModel(this);
  m_proxy = new StockSortFilterProxyModel(this);
  m_table = new StockTableView(m_source, this);
  connect(m_table, &StockTableView::RowDbClicked, this, &QuickSearchStock::RowDbClicked);
  m_table->horizontalHeader()->hide();
  m_table->verticalHeader()->hide();
  m_table->setShowGrid(false);
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setMouseTracking(true);
  m_table->SetMarkMode(true);
  m_table->SetHoverColor(QColor(20, 22, 23));
  m_table->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(m_table);

  InitiAStock(stock::kAllAShares);
  InitiPStock(stock::kIndustryPlate);
  InitiPStock(stock::kConceptPlate);
  InitiIStock(stock::kShanghaiIndex);
  InitiIStock(stock::kShenzhenIndex);

  AttachSearchModel(m_table, m_source, m_proxy);

  m_noResult = new QLabel("未搜索到相关股票", this);
  m_noResult->setObjectName("m_pPreviewError");
  m_noResult->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_noResult->setStyleSheet(
      "QLabel#m_pPreviewError{background:#23272d;font-size:12px;padding-left:2px;color:#8fa2ad;}");
  m_noResult->hide();
}

void QuickSearchStock::InitAlphabet() {
  // Qt's key codes of digits and letters are their upper-case characters.
  for (char c = '0'; c <= '9'; ++c) m_alphabet.insert(QString(QChar(c)), c);
  for (char c = 'A'; c <= 'Z'; ++c) m_alphabet.insert(QString(QChar(c)), c);
}

void QuickSearchStock::InitiAStock(stock::StockType type) {
  if (IStockCommon* common = m_services.stockCommon()) AppendSearchRows(m_source, common->GetStocks(type));
}

void QuickSearchStock::InitiPStock(stock::PlateType type) {
  if (IStockCommon* common = m_services.stockCommon()) AppendSearchRows(m_source, common->GetPlates(type));
}

void QuickSearchStock::InitiIStock(stock::IndexType type) {
  if (IStockCommon* common = m_services.stockCommon()) AppendSearchRows(m_source, common->GetIndexes(type));
}

void QuickSearchStock::SetSearchContent(const QString& content) {
  activateWindow();
  m_table->scrollToTop();
  if (content.isEmpty())
    m_edit->clear();
  else if (m_replayDue)
    m_pending += content;  // typed fast, before the first one arrived
  else
    m_pending = content;
  m_edit->setFocus();
}

QString QuickSearchStock::Content() const { return m_edit->text(); }

void QuickSearchStock::showEvent(QShowEvent* event) {
  if (!m_pending.isEmpty()) m_replayDue = true;
  m_activationWait.stop();
  m_replayTimer.start(static_cast<int>(base::ScaledMs(kSearchReplayDelayMs).count()));
  // The first show makes the native window, so the activation asked for
  // before it found none.
  activateWindow();
  QWidget::showEvent(event);
}

// Until the window is active, keys still reach the window typed at and come
// here handed one by one: the typing waits for them all.
void QuickSearchStock::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_activationWait.isActive()) ReplayPending();
}

void QuickSearchStock::ReplayPending() {
  m_activationWait.stop();
  if (!m_replayDue) return;
  m_replayDue = false;
  const QString pending = m_pending;
  m_pending.clear();
  std::vector<std::unique_ptr<QKeyEvent>> held;
  held.swap(m_held);
  m_edit->clear();
  // Through the ordinary key path, as if typed into the line, and at once:
  // a key typed meanwhile cannot come between them.
  for (const QChar c : pending) {
    const auto key = m_alphabet.constFind(QString(c).toUpper());
    if (key == m_alphabet.constEnd()) continue;
    QKeyEvent press(QEvent::KeyPress, key.value(), Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, key.value(), Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(m_edit, &press);
    QCoreApplication::sendEvent(m_edit, &release);
  }
  for (const auto& event : held) QCoreApplication::sendEvent(m_edit, event.get());
}

void QuickSearchStock::hideEvent(QHideEvent* event) { QWidget::hideEvent(event); }

void QuickSearchStock::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_noResult->setFixedWidth(width());
}

void QuickSearchStock::FilterStock(const QString& content) {
  if (!m_proxy) return;
  m_proxy->SetFilterContent(content);
  if (m_proxy->rowCount() > 0) {
    if (m_table->verticalScrollBar()->isVisible()) m_table->scrollToTop();
    m_table->SetMarkedRow(0);
    m_noResult->hide();
  } else {
    m_noResult->move(m_table->pos());
    m_noResult->show();
    m_noResult->raise();
  }
}

void QuickSearchStock::ClickClose() {
  m_edit->setFocus();
  m_edit->clear();
  hide();
}

// One filter, on the application: it also sees the search line's keys, once.
bool QuickSearchStock::eventFilter(QObject* watched, QEvent* event) {
  if (m_replayDue && watched == m_edit &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    // Typed before the handed character arrived: it follows that one.
    const auto* key = static_cast<QKeyEvent*>(event);
    m_held.push_back(std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                                                 key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                                 key->isAutoRepeat(), key->count()));
    return true;
  }
  if (watched == m_edit && event->type() == QEvent::KeyPress)
    m_table->HandleSearchKey(static_cast<QKeyEvent*>(event)->key());
  // The application's filter sees the table's resizes too.
  if (watched == m_table->viewport() && event->type() == QEvent::Resize) FitRows();
  if (ApplicationEvent(watched, event)) return true;
  return QWidget::eventFilter(watched, event);
}

void QuickSearchStock::FitRows() {
  QHeaderView* rows = m_table->verticalHeader();
  if (m_naturalRowHeight == 0) m_naturalRowHeight = rows->defaultSectionSize();
  const int height = m_table->viewport()->height();
  if (height <= 0 || m_naturalRowHeight <= 0) return;
  // Whole rows down to the pop-up's edge: a part row there reads as cut off
  // by whatever lies below the pop-up.
  const int count = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) / m_naturalRowHeight)));
  const int size = std::max(height / count, rows->minimumSectionSize());
  if (size != rows->defaultSectionSize()) rows->setDefaultSectionSize(size);
}

bool QuickSearchStock::ApplicationEvent(QObject*, QEvent* event) {
  if (!isVisible()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: {
      // The press goes on to whatever it hit.
      if (!frameGeometry().contains(static_cast<QMouseEvent*>(event)->globalPos())) hide();
      return false;
    }
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        hide();
        return true;
      }
      return false;
    default:
      return false;
  }
}
