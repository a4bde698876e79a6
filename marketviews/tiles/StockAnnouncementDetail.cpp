/*
 * Shows a stock's announcements in a frameless window: a list, the chosen entry's title, date and
 * link, and a row with the stock's quote. ShowAnnouncements passes the data to SetContent, which
 * fills the list, selects an entry, writes the window's header and sets the stock as key at the
 * quote service. Quotes come back through OnUpdate, are posted to the GUI thread and reach the
 * labels in ApplyQuote if they still belong to the stock shown. Clicks and arrow keys in the list
 * lead to SelectAnnouncement. Closing only hides the window, so one instance can be filled again
 * and again.
 */
#include "marketviews/tiles/StockAnnouncementDetail.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QVBoxLayout>

#include "stockmarket/CurrentStock.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/framework/ChinaTime.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/ResizableFramelessWidget.h"

namespace {

QDateTime PublishTime(unsigned long long t) { return FennimorUtil::FlashTime(t); }

LabelLink* QuoteLabel(const char* name, QWidget* parent) {
  auto* label = new LabelLink(parent);
  label->setObjectName(name);
  label->setCursor(Qt::PointingHandCursor);
  return label;
}

}  // namespace

// ---- the content ----

CStockAnouncementContentWidget::CStockAnouncementContentWidget(CStockAnnouncementDetailWidget* window,
                                                               const stock::InfoServices& services)
    : QWidget(window), m_window(window), m_services(services), m_gui(this) {
  setObjectName("StockAnouncementContentWidget");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_listView = new QListView(this);
  // Arrow keys move the view's current row without emitting clicked or activated, so eventFilter
  // has to follow them.
  m_listView->installEventFilter(this);
  connect(m_listView, &QListView::clicked, this, &CStockAnouncementContentWidget::OnClickItem);
  // Activated adds the Enter key. Where a mouse click raises both signals, the same row is simply
  // selected twice.
  connect(m_listView, &QListView::activated, this, &CStockAnouncementContentWidget::OnClickItem);
  m_listView->setMaximumHeight(100);
  m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_listView->setObjectName("StockAnouncementContentWidget_list");
  m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(m_listView);

  m_scrollArea = new QScrollArea(this);
  m_scrollArea->setWidgetResizable(true);
  m_scrollArea->setObjectName("StockAnouncementContentWidget_scrollAreaDetail");
  m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(m_scrollArea);

  m_detail = new QWidget(m_scrollArea);
  m_detail->setObjectName("StockAnouncementContentWidget_detail");
  auto* detail = new QVBoxLayout(m_detail);
  detail->setContentsMargins(5, 5, 5, 5);
  detail->setSpacing(0);
  m_detailTitle = new QLabel(m_detail);
  m_detailTitle->setObjectName("CStockAnouncementContentWidget_DetailTitle");
  // The server's title, never read as markup.
  m_detailTitle->setTextFormat(Qt::PlainText);
  m_detailTitle->setMinimumHeight(40);
  m_detailTitle->setWordWrap(true);
  m_detailTitle->setScaledContents(true);
  m_detailTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  detail->addWidget(m_detailTitle);
  m_dateLabel = new QLabel(m_detail);
  m_dateLabel->setObjectName("CStockAnouncementContentWidget_Date");
  m_dateLabel->setFixedHeight(30);
  detail->addWidget(m_dateLabel);

  m_stockInfo = new QWidget(m_detail);
  m_stockInfo->setObjectName("CStockAnouncementContentWidget_StockInfoWidget");
  m_stockInfo->setFixedHeight(30);
  auto* info = new QHBoxLayout(m_stockInfo);
  info->setContentsMargins(0, 0, 0, 0);
  info->setSpacing(0);
  m_nameLabel = QuoteLabel("CStockAnouncementContentWidget_StockNameLabel", m_stockInfo);
  m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_priceLabel = QuoteLabel("CStockAnouncementContentWidget_StockPriceLabel", m_stockInfo);
  m_priceLabel->setAlignment(Qt::AlignCenter);
  m_priceLabel->setFixedWidth(80);
  m_riseLabel = QuoteLabel("CStockAnouncementContentWidget_StockRiseLabel", m_stockInfo);
  m_riseLabel->setAlignment(Qt::AlignCenter);
  m_riseLabel->setFixedWidth(80);
  info->addWidget(m_nameLabel);
  info->addWidget(m_priceLabel);
  info->addWidget(m_riseLabel);
  detail->addWidget(m_stockInfo);
  // A press anywhere on the row makes its stock current, wherever the row
  // stands (list hidden or not, detail scrolled or not).
  for (QWidget* w : {m_stockInfo, static_cast<QWidget*>(m_nameLabel), static_cast<QWidget*>(m_priceLabel),
                     static_cast<QWidget*>(m_riseLabel)})
    w->installEventFilter(this);

  auto* spacer = new QLabel(this);
  spacer->setFixedHeight(5);
  detail->addWidget(spacer);

  auto* check = new QWidget(m_detail);
  check->setObjectName("StockAnouncementContentWidget_checkWidget");
  check->setFixedHeight(30);
  auto* checkLayout = new QHBoxLayout(check);
  checkLayout->setContentsMargins(0, 0, 0, 0);
  checkLayout->setSpacing(0);
  auto* caption = new QLabel(QString::fromUtf8("该公告为独立文件:"), check);
  caption->setObjectName("StockAnouncementContentWidget_CheckTitle");
  caption->setContentsMargins(8, 0, 0, 0);
  ResizableFramelessWidget::SetEventFilterToTopParent(caption);
  m_checkLink = new LabelLink(QString::fromUtf8("查看原文 "), check);
  m_checkLink->setCursor(Qt::PointingHandCursor);
  m_checkLink->setStyleSheet("QLabel{color:rgb(75,135,204);}");
  connect(m_checkLink, &LabelLink::ClickLabel, this, &CStockAnouncementContentWidget::OnClickCheckFile);
  checkLayout->addWidget(caption);
  checkLayout->addWidget(m_checkLink);
  checkLayout->addStretch(1);
  detail->addWidget(check);
  detail->addStretch(1);
  // Set only now because QScrollArea wants the widget's layout in place before it takes the widget
  // over.
  m_scrollArea->setWidget(m_detail);

  // The pointer is remembered so that the destructor can tell whether the service it attached to
  // is still the current one.
  m_quotes = m_services.quotes();
  if (m_quotes) m_quotes->Attach(this);
}

CStockAnouncementContentWidget::~CStockAnouncementContentWidget() {
  // If the getter now returns null or another object, the remembered pointer is only compared and
  // not called, as its object may be gone.
  if (m_quotes && m_services.quotes() == m_quotes) m_quotes->Detach(this);
}

QLabel* CStockAnouncementContentWidget::NameLabel() const { return m_nameLabel; }
QLabel* CStockAnouncementContentWidget::PriceLabel() const { return m_priceLabel; }
QLabel* CStockAnouncementContentWidget::RiseLabel() const { return m_riseLabel; }

// Replaces everything the widget shows. The list is copied because later clicks and keys look
// entries up by row, so the model's lines and m_announcements must keep the same order.
void CStockAnouncementContentWidget::SetContent(const std::wstring& code, const std::wstring& hashId,
                                                const std::list<StockAnnouncementEntry>& announcements) {
  m_code = code;
  m_hashId = hashId;
  m_announcements = announcements;
  QStringList lines;
  int current = -1;
  int row = 0;
  for (const StockAnnouncementEntry& e : announcements) {
    lines << PublishTime(e.publish_time).toString("yyyy-MM-dd") + "  " + QString::fromStdWString(e.title);
    // The first entry with the id wins; a later duplicate changes nothing.
    if (current < 0 && e.hashid == hashId) {
      current = row;
      m_title = e.title;
      m_date = PublishTime(e.publish_time).toString("yyyy-MM-dd hh:mm").toStdWString();
      m_url = e.url;
    }
    ++row;
  }
  // The view's model is replaced before the old one goes.
  std::unique_ptr<QStringListModel> model(new QStringListModel(lines));
  m_listView->setModel(model.get());
  // The local pointer now holds the former model and deletes it when SetContent returns.
  m_model.swap(model);
  if (current >= 0) {
    // Setting the current index emits neither clicked nor activated, so it does not reach
    // SelectAnnouncement. That is why the loop above filled the fields itself, and why the
    // fallback below makes the call.
    m_listView->setCurrentIndex(m_model->index(current, 0));
  } else if (!announcements.empty()) {
    // An id not in the list opens the first announcement, never the last
    // window's one.
    m_listView->setCurrentIndex(m_model->index(0, 0));
    SelectAnnouncement(0);
    m_title = announcements.front().title;
  } else {
    // With no announcements the previous stock's title, date and link must not stay behind.
    ClearSelection();
  }

  const int n = static_cast<int>(announcements.size());
  // A single entry needs no list to choose from. Two to four entries get a list just high enough,
  // such as 63 pixels for three; five or more scroll within 100, and an empty list also keeps that
  // limit.
  if (n == 1) {
    m_listView->hide();
  } else {
    m_listView->setMaximumHeight(n >= 2 && n <= 4 ? 20 * n + 3 : 100);
    m_listView->show();
  }
  // The name arrives only with a quote. For the same stock the known name is kept; for another it
  // is cleared, or the header would join the old name to the new code.
  if (m_nameCode != m_code) m_name.clear();
  ShowHeader();
  // A match in the loop set only the fields, so the labels are written here for that case too.
  m_detailTitle->setText(QString::fromStdWString(m_title));
  m_dateLabel->setText(QString::fromStdWString(m_date));

  if (ISingleStockMarket* quotes = m_services.quotes()) {
    quotes->SetKey(this, code);
    // While paused only the key is set; showEvent resumes the delivery.
    if (!quotes->IsPaused(this)) quotes->Refresh();
  }
}

// Window title Notice, name Alpha and code sz000001 give NOTICE-ALPHA(SZ000001). Without a window
// title only the code is shown, also in upper case.
void CStockAnouncementContentWidget::ShowHeader() {
  const QString title = m_window ? m_window->windowTitle() : QString();
  const QString code = QString::fromStdWString(m_code);
  const QString text = title.isEmpty()
                           ? code.toUpper()
                           : (title + "-" + QString::fromStdWString(m_name) + "(" + code + ")").toUpper();
  if (m_window) m_window->SetTitleLabelText(text);
}

// Id, title, date and link are dropped together, so the link cannot open one announcement under
// the title of another. An empty link makes OnClickCheckFile do nothing. The list and its
// highlight are left as they are.
void CStockAnouncementContentWidget::ClearSelection() {
  m_hashId.clear();
  m_title.clear();
  m_date.clear();
  m_url.clear();
  m_detailTitle->clear();
  m_dateLabel->clear();
}

void CStockAnouncementContentWidget::SelectAnnouncement(int row) {
  // A row outside the list leaves the current selection untouched. The arrow keys depend on this:
  // with three entries, Down on row 2 asks for row 3 and nothing changes.
  if (row < 0 || row >= static_cast<int>(m_announcements.size())) return;
  ClearSelection();
  auto it = m_announcements.begin();
  std::advance(it, row);
  m_hashId = it->hashid;
  // An entry without a title shows its brief instead.
  m_title = it->title.empty() ? it->brief : it->title;
  m_url = it->url;
  m_date = PublishTime(it->publish_time).toString("yyyy-MM-dd hh:mm").toStdWString();
  m_detailTitle->setText(QString::fromStdWString(m_title));
  m_dateLabel->setText(QString::fromStdWString(m_date));
}

void CStockAnouncementContentWidget::OnClickItem(const QModelIndex& index) { SelectAnnouncement(index.row()); }

void CStockAnouncementContentWidget::OnClickCheckFile() {
  if (m_url.empty()) return;
  FennimorUtil::OpenWebLink(QString::fromStdWString(m_url), m_services.openUrl);
}

// Watches two things: the list for its arrow keys, and the quote row with its three labels for
// mouse presses.
bool CStockAnouncementContentWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_listView && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The filter runs before the view handles the key, so this is still the old row and the target
    // is one further. The key is then passed on, and the view moves its own highlight to match.
    // With no current row the value is -1, so Down selects row 0.
    const int row = m_listView->currentIndex().row();
    if (key == Qt::Key_Down) SelectAnnouncement(row + 1);
    if (key == Qt::Key_Up) SelectAnnouncement(row - 1);
  } else if (event->type() == QEvent::MouseButtonPress && watched != m_listView) {
    // Taken here, so the press does not reach the row again through a label.
    if (ICurrentStock* current = m_services.currentStock(); current && !m_code.empty())
      current->SetCurrentStock(m_code, 0);
    // The press is consumed even if there is no current-stock service or no code yet.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// QWidget would by default ignore the press and let it travel on to the window; accepting it ends
// it here.
void CStockAnouncementContentWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

// Copies and formats what is needed from the quote, because the reference may not outlive the
// call. No widget is touched before ApplyQuote runs on the GUI thread.
void CStockAnouncementContentWidget::OnUpdate(const StockMarketItem& quote) {
  const std::wstring code = quote.symbol;
  const std::wstring name = quote.name;
  const double change = quote.change.value;
  const QString price = QString::number(quote.last.value, 'f', 2);
  const QString rise = QString::number(change, 'f', 2) + "%";
  // The limit of 0.01 keeps a tiny rise neutral: 0.004 is printed as 0.00% and stays white, while
  // 0.01 already takes the rise colour. Anything below zero takes the fall colour.
  const QString color = change < 0 ? "#08f3b3" : change < 0.01 ? "#ffffff" : "#ff3758";
  lumisk::PostToGui(m_gui, [this, code, name, price, rise, color] { ApplyQuote(code, name, price, rise, color); });
}

void CStockAnouncementContentWidget::ApplyQuote(const std::wstring& code, const std::wstring& name,
                                                const QString& price, const QString& rise, const QString& color) {
  // A quote posted before SetContent switched stocks can arrive afterwards; it is dropped so that
  // the new stock does not show the old price. The codes are compared exactly, although the labels
  // show them in upper case.
  if (code != m_code) return;
  m_name = name;
  // Records whose name m_name is; SetContent uses it to decide whether the name may stay.
  m_nameCode = code;
  m_price = price;
  m_rise = rise;
  m_riseColor = color;
  UpdateStockInfo();
}

void CStockAnouncementContentWidget::UpdateStockInfo() {
  // Upper case keeps no markup out: numeric entities survive it.
  FennimorUtil::SetPlainText(m_nameLabel,
                             (QString::fromStdWString(m_name) + "(" + QString::fromStdWString(m_code) + ")").toUpper());
  // One sheet serves both labels, so the price takes its colour from the change as well.
  const QString sheet = QString("QLabel{color:%1;}").arg(m_riseColor);
  m_priceLabel->setText(m_price);
  m_priceLabel->setStyleSheet(sheet);
  m_riseLabel->setText(m_rise);
  m_riseLabel->setStyleSheet(sheet);
}

void CStockAnouncementContentWidget::showEvent(QShowEvent* event) {
  // Delivery follows visibility: SetContent may set the key while the window is still hidden, and
  // quotes are resumed once it shows.
  if (ISingleStockMarket* quotes = m_services.quotes()) quotes->Resume(this, true);
  QWidget::showEvent(event);
}

void CStockAnouncementContentWidget::hideEvent(QHideEvent* event) {
  if (ISingleStockMarket* quotes = m_services.quotes()) quotes->Pause(this);
  QWidget::hideEvent(event);
}

// ---- the window ----

CStockAnnouncementDetailWidget::CStockAnnouncementDetailWidget(QWidget* parent, const stock::InfoServices& services)
    : QWidget(parent) {
  setWindowIcon(QIcon(":/Icon/Resources/quorvane.ico"));
  setObjectName("StockAnnouncementDetailWidget");
  // This window does not keep the application running: once the other windows are closed, Qt may
  // quit even if this one is still open.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::FramelessWindowHint);
  // On Windows, translucency works only together with the frameless flag set just before.
  setAttribute(Qt::WA_TranslucentBackground);
  m_resize.setWidgetResizable(true);
  m_resize.activateOn(this);

  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  auto* titleBar = new QWidget(this);
  titleBar->setObjectName("TitleWidget");
  titleBar->setFixedHeight(25);
  m_titleLayout = new QHBoxLayout(titleBar);
  m_titleLayout->setContentsMargins(0, 0, 0, 0);
  m_titleLayout->setSpacing(0);
  m_titleLayout->addSpacing(6);
  auto* logo = new QLabel(titleBar);
  logo->setFixedSize(20, 20);
  logo->setPixmap(QPixmap(":/Settings/Resources/setting/logo.png"));
  m_titleLayout->addWidget(logo);
  m_titleLabel = new QLabel(QString::fromUtf8("个股公告"), titleBar);
  m_titleLabel->setObjectName("CStockAnnouncementDetailWidget_TitleLabel");
  m_titleLayout->addWidget(m_titleLabel);
  m_closeButton = new QPushButton(titleBar);
  m_closeButton->setObjectName("CStockAnnouncementDetailWidget_CloseBtn");
  m_closeButton->setFixedSize(20, 20);
  connect(m_closeButton, &QPushButton::clicked, this, &CStockAnnouncementDetailWidget::CloseWidgetSlots);
  m_titleLayout->addWidget(m_closeButton);
  auto* edge = new QLabel(titleBar);
  edge->setFixedWidth(14);
  edge->setStyleSheet("background-color:#17191d;");
  m_titleLayout->addWidget(edge);
  m_layout->addWidget(titleBar, 0);
  // Created after the title label, which the content writes to through SetTitleLabelText.
  m_content = new CStockAnouncementContentWidget(this, services);
  // Replaces the object name the content gave itself in its constructor, so style sheets must
  // select it as ContentWidget.
  m_content->setObjectName("ContentWidget");
  m_layout->addWidget(m_content, 1);
}

CStockAnnouncementDetailWidget::~CStockAnnouncementDetailWidget() = default;

// Does not change the visible header by itself. ShowHeader reads the window title during
// SetContent, so call this before ShowAnnouncements.
void CStockAnnouncementDetailWidget::SetTitle(const QString& title) {
  m_title = title;
  setWindowTitle(title);
}

void CStockAnnouncementDetailWidget::ShowAnnouncements(const std::wstring& code, const std::wstring& hashId,
                                                       const std::list<StockAnnouncementEntry>& announcements) {
  m_content->SetContent(code, hashId, announcements);
}

void CStockAnnouncementDetailWidget::SetTitleLabelText(const QString& text) {
  // The text includes a stock name that came with a quote, so it is set as plain text and not as
  // markup.
  FennimorUtil::SetPlainText(m_titleLabel, text);
}

// Hiding keeps the widgets, the selection and the known stock name, and the content's hideEvent
// pauses the quotes. The next ShowAnnouncements refills the same window.
void CStockAnnouncementDetailWidget::CloseWidgetSlots() { hide(); }
