/*
 * Shows the account's watch-list as rows of quotes and lets the user pick, drag, move and delete
 * stocks. Quote vectors come in through OnUpdate, are handed on by m_post and end in OnData, which
 * refills the rows by position. The selected row and the shared current stock follow each other:
 * CurrentItemChanged publishes a choice, and Follow(false) mutes it while the code itself
 * rearranges rows. Moves change the rows first; SaveOrder then works the new place into the
 * account's order and sends it.
 */
#include "marketviews/search/StockList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

#include "base/TimeScale.h"
#include "marketviews/Format.h"
#include "marketviews/chartside/Legend.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"
#include "usercenter/UserCenter.h"
#include "usercenter/UserOptionalStock.h"
#include "widgets/controls/CActionItem.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

// Colours keyed on the rows' "state" properties; the skin may restate them.
const char kListStyle[] =
    "QListWidget#StockList{background:#17191D;border:0;outline:0;}"
    "QListWidget#StockList::item{height:50px;}"
    "QListWidget#StockList::item:selected{background:#102848;}"
    "QListWidget#StockList::item:hover:!selected{background:#23272D;}"
    "ListItem[state=\"1\"]{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 rgba(255,55,88,0),"
    "stop:0.5 rgba(255,55,88,10),stop:1 rgba(255,55,88,40));}"
    "ListItem[state=\"-1\"]{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 rgba(8,243,179,0),"
    "stop:0.5 rgba(8,243,179,10),stop:1 rgba(8,243,179,40));}"
    "ListItem QLabel{font-size:12px;background:transparent;}"
    "ListItem QLabel#Chg,ListItem QLabel#Percent{font-size:10px;}"
    "ListItem QLabel#Name{color:#ffcc33;}"
    "ListItem QLabel#Code{color:#cccccc;}"
    "ListItem QLabel#Code[state=\"2\"]{color:#ffffff;}"
    "ListItem QLabel#Index{font-weight:bold;}"
    "ListItem QLabel#Index,ListItem QLabel#Chg,ListItem QLabel#Percent{color:#ff3758;}"
    "ListItem QLabel#Index[state=\"1\"],ListItem QLabel#Chg[state=\"1\"],ListItem QLabel#Percent[state=\"1\"]"
    "{color:#08f3b3;}"
    "ListItem QLabel#Index[state=\"2\"],ListItem QLabel#Chg[state=\"2\"],ListItem QLabel#Percent[state=\"2\"]"
    "{color:#cccccc;}"
    "QMenu#StockListMenu{background:#23272D;font-size:12px;}";

// Length of a row's flash before base::ScaledMs adjusts it.
constexpr int kFlashMs = 1000;

// The object name is what the style sheet's selectors match. An empty alignment keeps QLabel's
// default. The fixed widths keep the columns in line from row to row: the upper line takes 98 + 16
// + 54 = 168 pixels, the lower 64 + 14 + 42 + 2 + 45 = 167.
QLabel* MakeLabel(const char* name, int width, Qt::Alignment alignment, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFixedWidth(width);
  if (alignment) label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

}  // namespace

ListItem::ListItem(QWidget* parent) : QWidget(parent) {
  setObjectName("ListItem");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* inner = new QWidget(this);
  outer->addWidget(inner);
  auto* lines = new QVBoxLayout(inner);
  // Rows are 50 pixels high, so these margins leave 30 for the two lines of text.
  lines->setContentsMargins(4, 10, 4, 10);
  lines->setSpacing(0);
  m_name = MakeLabel("Name", 98, {}, inner);
  m_price = MakeLabel("Index", 54, Qt::AlignRight, inner);
  m_code = MakeLabel("Code", 64, {}, inner);
  m_change = MakeLabel("Chg", 42, {}, inner);
  m_percent = MakeLabel("Percent", 45, Qt::AlignRight, inner);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(16);
  top->addWidget(m_name);
  top->addWidget(m_price);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  bottom->addWidget(m_code);
  bottom->addSpacing(14);
  bottom->addWidget(m_change);
  bottom->addSpacing(2);
  bottom->addWidget(m_percent);
  lines->addLayout(top);
  lines->addLayout(bottom);
  m_flash = new QTimer(this);
  m_flash->setSingleShot(true);
  // Ends the flash: state 0 matches neither gradient rule.
  connect(m_flash, &QTimer::timeout, this, [this] {
    setProperty("state", 0);
    Repolish(this);
  });
  setProperty("state", 0);
  SetSelected(false);
}

// Style sheet rules that test a property are matched when a widget is polished, so setProperty
// alone would leave the old colours. Taking the polish off and putting it on again makes the new
// state count.
void ListItem::Repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

void ListItem::SetData(const OptionalMarketItem& item) {
  // Falling gives 1, unchanged 2 and rising 0. No rule names 0, so a rising row keeps the plain
  // red rule: a change of -1.2 turns the three figures green, 0 turns them grey.
  const int colour = item.change.value < 0 ? 1 : (item.change.value > 0 ? 0 : 2);
  // Repolishing is skipped while the colour stays the same. A property that was never set also
  // reads as 0, hence the isValid test: without it a first rising quote would leave the state
  // unset.
  if (m_price->property("state").toInt() != colour || !m_price->property("state").isValid()) {
    for (QLabel* label : {m_price, m_change, m_percent}) {
      label->setProperty("state", colour);
      Repolish(label);
    }
  }
  const int mark = item.last.trend;
  if (property("state").toInt() != mark) setProperty("state", mark);
  // A new mark restarts the timer, so the row stays lit for the full time after the last move. A
  // quote with mark 0 puts the flash out at once through the Repolish below.
  if (mark != 0) m_flash->start(base::ScaledMs(kFlashMs));
  Repolish(this);
  m_data = item;
  FennimorUtil::SetPlainText(m_name, stock::FormatName(item.name));
  m_price->setText(stock::FormatPrice(item.last.value));
  FennimorUtil::SetPlainText(m_code, stock::FormatCode(item.symbol, true));
  m_change->setText(stock::FormatChange(item.diff.value));
  m_percent->setText(stock::FormatChangeRatio(item.change.value));
}

void ListItem::SetSelected(bool selected) {
  // Both labels get state 2, but in kListStyle only Code has a rule for it and turns white; the
  // name keeps its yellow unless a skin adds one.
  for (QLabel* label : {m_name, m_code}) {
    label->setProperty("state", selected ? 2 : 0);
    Repolish(label);
  }
}

// A QWidget subclass doesn't draw its style sheet background by itself; without this the flash
// gradients would not appear.
void ListItem::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// The account's watch-list as the user centre last announced it, kept so
// that a reorder also carries the symbols the quote reply has no row for.
class StockList::AccountList : public IUserOptionalStock::Observer {
 public:
  AccountList(IUserOptionalStock* account, QObject* context)
      : m_post(lumisk::OnGui(context, [this](std::vector<std::wstring> symbols) { m_symbols = std::move(symbols); })) {
    if (account) {
      // Kept so that the destructor detaches from the same object. With no account the symbols
      // stay empty, and SaveOrder falls back to the rows.
      m_subject = account;
      account->Attach(this);
    }
  }
  ~AccountList() override {
    if (m_subject) m_subject->Detach(this);
  }
  // m_post takes the vector by value, so the announced list needn't outlive this call.
  void OnUpdate(const std::vector<std::wstring>& symbols) override { m_post(symbols); }
  const std::vector<std::wstring>& Symbols() const { return m_symbols; }

 private:
  IUserOptionalStock* m_subject = nullptr;
  std::vector<std::wstring> m_symbols;
  std::function<void(std::vector<std::wstring>)> m_post;
};

StockList::StockList(const shell::Services& services, QWidget* parent)
    : QListWidget(parent), m_services(services) {
  setItemDelegate(new NoFocusDelegate(this));
  setObjectName("StockList");
  setStyleSheet(kListStyle);
  verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  m_post = lumisk::OnGui(this, [this](OptionalMarketItems items) { OnData(items); });
  m_account = std::make_unique<AccountList>(m_services.watchList(), this);
  if (IOptionalStockMarket* subject = m_services.watchListQuotes()) {
    subject->Attach(this);
    subject->SetKey(this, SortingTarget{0, 2});
  }
  if (ICurrentStock* current = m_services.currentStock()) current->Attach(this);
  Follow(true);
}

// The services are asked for again because their pointers aren't stored; a null one has nothing to
// detach from. Resetting m_account makes the account's observer detach here too.
StockList::~StockList() {
  if (ICurrentStock* current = m_services.currentStock()) current->Detach(this);
  if (IOptionalStockMarket* subject = m_services.watchListQuotes()) subject->Detach(this);
  m_account.reset();
}

// A switch, not a counter: after two Follow(false) calls one Follow(true) turns the signal back
// on. UniqueConnection keeps repeated Follow(true) calls from running CurrentItemChanged twice for
// one change.
void StockList::Follow(bool on) {
  if (on)
    connect(this, &QListWidget::currentItemChanged, this, &StockList::CurrentItemChanged, Qt::UniqueConnection);
  else
    disconnect(this, &QListWidget::currentItemChanged, this, &StockList::CurrentItemChanged);
}

void StockList::showEvent(QShowEvent* event) {
  if (IOptionalStockMarket* subject = m_services.watchListQuotes()) subject->Resume(this, true);
  QListWidget::showEvent(event);
}

void StockList::hideEvent(QHideEvent* event) {
  if (IOptionalStockMarket* subject = m_services.watchListQuotes()) subject->Pause(this);
  QListWidget::hideEvent(event);
}

void StockList::OnUpdate(const OptionalMarketItems& items) { m_post(items); }

// Null for an index outside the list, which OnData relies on to tell a row to refill from one to
// add.
ListItem* StockList::Row(int row) const { return qobject_cast<ListItem*>(itemWidget(item(row))); }

QString StockList::Symbol(int row) const {
  ListItem* widget = Row(row);
  return widget ? QString::fromStdWString(widget->GetData().symbol) : QString();
}

// Puts the row at the given index, or at the end when it is negative. The entry must be in the
// list before setItemWidget can tie the widget to it; from then on the view owns both.
ListItem* StockList::AddRow(const OptionalMarketItem& data, int at) {
  auto* widget = new ListItem;
  widget->setAttribute(Qt::WA_DeleteOnClose);
  widget->SetData(data);
  auto* entry = new QListWidgetItem;
  entry->setSizeHint(QSize(0, 50));
  if (at < 0)
    addItem(entry);
  else
    insertItem(at, entry);
  setItemWidget(entry, widget);
  return widget;
}

void StockList::RemoveRow(int row) {
  QListWidgetItem* entry = item(row);
  if (!entry) return;
  // A row that goes while it is pressed ends the drag: nothing to drop.
  if (entry == m_pressed) EndDrag();
  // AddRow set WA_DeleteOnClose, so close() also disposes of the widget. It has to be looked up
  // while the entry is still in the list.
  if (QWidget* widget = itemWidget(entry)) widget->close();
  // takeItem gives the entry up to the caller, hence the delete. Taking out the current row makes
  // Qt choose another, so callers mute the signal with Follow(false) first.
  delete takeItem(row);
}

void StockList::EndDrag() {
  // m_pressed is a bare pointer to a list entry, so it must be dropped before RemoveRow deletes
  // that entry. With m_buttonHeld cleared as well, further mouse moves can't start the drag again.
  m_pressed = nullptr;
  m_dragging = false;
  m_buttonHeld = false;
  if (m_dragImage) m_dragImage->hide();
  if (m_insertLine) m_insertLine->hide();
  unsetCursor();
}

void StockList::OnData(const OptionalMarketItems& items) {
  // From now on a change of the current stock can be looked up in the rows. One that came earlier
  // was only stored in m_currentSymbol, and RestoreCurrent picks it up below.
  m_hasData = true;
  // Removing rows or restoring the selection would otherwise be published as if the user had
  // clicked.
  Follow(false);
  // Rows are refilled by position rather than rebuilt. With five rows and three quotes, rows 0 to
  // 2 get new data and rows 4 and 3 are removed.
  for (size_t i = 0; i < items.size(); ++i) {
    if (ListItem* row = Row(static_cast<int>(i)))
      row->SetData(items[i]);
    else
      AddRow(items[i]);
  }
  while (count() > static_cast<int>(items.size())) RemoveRow(count() - 1);
  // Left alone while the button is down, so a quote can't move the selection under a drag; DropRow
  // catches up on release.
  if (!m_buttonHeld) RestoreCurrent();
  Follow(true);
}

void StockList::OnUpdate(const CurrentStockItem& item) {
  m_currentSymbol = QString::fromStdWString(item.symbol);
  if (!m_hasData) return;
  Follow(false);
  m_currentRow = -1;
  for (int row = 0; row < count(); ++row) {
    if (Symbol(row) == m_currentSymbol) {
      m_currentRow = row;
      break;
    }
  }
  // The stock isn't in this list. Clearing the symbol as well makes RestoreCurrent return early,
  // so later quotes don't select a row on its behalf.
  if (m_currentRow < 0) {
    m_currentSymbol.clear();
    setCurrentItem(nullptr);
  } else {
    setCurrentRow(m_currentRow);
  }
  Follow(true);
}

void StockList::RestoreCurrent() {
  if (m_currentSymbol.isEmpty()) return;
  // Looked up by symbol, because a new quote vector may have put the stock in another row.
  for (int row = 0; row < count(); ++row) {
    if (!Symbol(row).isEmpty() && Symbol(row) == m_currentSymbol) {
      m_currentRow = row;
      setCurrentRow(row);
      return;
    }
  }
  // The stock is gone and its place lies past the end: the last row takes over. With row 4
  // selected and three rows left, row 2 and its symbol become current. With no rows left the index
  // becomes -1 and the selection is cleared.
  if (m_currentRow >= count()) {
    m_currentRow = count() - 1;
    m_currentSymbol = Symbol(m_currentRow);
  }
  setCurrentItem(m_currentRow >= 0 ? item(m_currentRow) : nullptr);
}

void StockList::CurrentItemChanged(QListWidgetItem* current, QListWidgetItem* previous) {
  // Moving with the button down can make the base class change the current item; rows passed on
  // the way must not be picked.
  if (m_dragging) return;
  if (current) {
    if (auto* widget = qobject_cast<ListItem*>(itemWidget(current))) {
      widget->SetSelected(true);
      const QString symbol = QString::fromStdWString(widget->GetData().symbol);
      // RowClicked goes out only for another symbol, not when the same stock has just changed its
      // row. The symbol is stored before the signal, so a receiver that calls back in finds the
      // new value.
      if (symbol != m_currentSymbol) {
        m_currentSymbol = symbol;
        emit RowClicked(symbol);
      }
      m_currentRow = row(current);
    }
    // The whole list is sent in its present row order on each choice, also when the symbol is the
    // same. That is how a move reaches the current-stock service.
    std::vector<BaseInfoItem> stocks;
    for (int r = 0; r < count(); ++r) {
      if (ListItem* widget = Row(r)) {
        BaseInfoItem info;
        info.code = widget->GetData().symbol;
        info.name = widget->GetData().name;
        stocks.push_back(info);
      }
    }
    if (ICurrentStock* stock = m_services.currentStock()) {
      stock->SetSwitchType(kSwitchCustom);
      stock->SetCustomStocks(stocks);
    }
  }
  if (previous)
    if (auto* widget = qobject_cast<ListItem*>(itemWidget(previous))) widget->SetSelected(false);
}

void StockList::MoveRow(int from, int to) {
  // The target is the row's final index. Since the old row is taken out first, inserting at that
  // index fits both ways: in A B C D, moving 0 to 2 leaves B C D, then gives B C A D.
  ListItem* widget = Row(from);
  if (!widget || to < 0 || to >= count() || from == to) return;
  // A copy, because RemoveRow disposes of the widget that holds the data.
  const OptionalMarketItem data = widget->GetData();
  Follow(false);
  RemoveRow(from);
  Follow(true);
  AddRow(data, to);
  // Done with the signal on, so the new widget is shown as selected and the new order is
  // published.
  setCurrentRow(to);
  SaveOrder(QString::fromStdWString(data.symbol));
}

void StockList::TopSotck() {
  // Covers no selection (-1), a row already at the top, and an index left over from a longer list.
  if (m_currentRow <= 0 || m_currentRow >= count()) return;
  MoveRow(m_currentRow, 0);
}

void StockList::BottomSotck() {
  // The last row has nowhere further down to go; in an empty list the second test holds for any
  // index from 0 up.
  if (m_currentRow < 0 || m_currentRow >= count() - 1) return;
  MoveRow(m_currentRow, count() - 1);
}

void StockList::UpSotck() {
  if (m_currentRow <= 0 || m_currentRow >= count()) return;
  MoveRow(m_currentRow, m_currentRow - 1);
}

void StockList::DownSotck() {
  if (m_currentRow < 0 || m_currentRow >= count() - 1) return;
  MoveRow(m_currentRow, m_currentRow + 1);
}

// The moved symbol takes its place after the row above it (before the row
// below it when it went to the top) in the account's list; symbols without a
// row stay where they are.
void StockList::SaveOrder(const QString& moved) {
  IUserOptionalStock* account = m_services.watchList();
  if (!account) return;
  std::vector<std::wstring> rows;
  for (int r = 0; r < count(); ++r) rows.push_back(Symbol(r).toStdWString());
  // May hold symbols without a row, so it can't simply be replaced by the rows.
  std::vector<std::wstring> order = m_account ? m_account->Symbols() : std::vector<std::wstring>();
  const std::wstring symbol = moved.toStdWString();
  const auto at = std::find(rows.begin(), rows.end(), symbol);
  bool placed = false;
  if (at != rows.end()) {
    // Taken out before the neighbour is searched, since erasing would make the iterators found
    // below invalid. Example: the account has A B X C D, X has no row, and D is dropped after A.
    // Without D the list is A B X C; inserting after A gives A D B X C, with X still after B.
    order.erase(std::remove(order.begin(), order.end(), symbol), order.end());
    if (at != rows.begin()) {
      const auto above = std::find(order.begin(), order.end(), *(at - 1));
      if (above != order.end()) {
        order.insert(above + 1, symbol);
        placed = true;
      }
    } else if (at + 1 != rows.end()) {
      const auto below = std::find(order.begin(), order.end(), *(at + 1));
      if (below != order.end()) {
        order.insert(below, symbol);
        placed = true;
      }
    }
  }
  // Without the account's list the rows are all there is.
  if (!placed) {
    // Symbols without a row go to the end, so that falling back to the rows doesn't drop them from
    // the account.
    for (const std::wstring& s : order)
      if (std::find(rows.begin(), rows.end(), s) == rows.end()) rows.push_back(s);
    order = rows;
  }
  account->UpdateStockSymbols(order);
}

void StockList::DeleteSotck() {
  if (m_currentRow < 0 || m_currentRow >= count()) return;
  DeletePromptStruct prompt;
  prompt.title = "删除自选股";
  prompt.content = "确定将所选择的股票从全部的自选股分组中删除吗？";
  prompt.okText = "是";
  prompt.cancelText = "否";
  prompt.showCheck = true;
  prompt.key = "UserDeleteOptiaonalTag";
  DeletePromptMessage* dialog = DeletePromptMessage::Instance(this);
  dialog->SetPromptMessage(prompt);
  const QPointer<StockList> alive(this);
  const int answer = dialog->PromptExec();
  // The list may have changed, or gone, while the question was open.
  if (!alive || answer != 1 || m_currentRow < 0 || m_currentRow >= count()) return;
  const QString symbol = Symbol(m_currentRow);
  if (IUserOptionalStock* account = m_services.watchList()) account->RemoveStockSymbol(symbol.toStdWString());
  // m_currentRow must stay at the deleted index for the choice of the next row, so the change of
  // selection caused by the removal is muted.
  Follow(false);
  RemoveRow(m_currentRow);
  Follow(true);
  if (count() == 0) return;
  // The row that takes the deleted one's place (the next, or the new last)
  // becomes the current stock, so the chart and the quote panel follow it.
  const int next = std::min(m_currentRow, count() - 1);
  // Qt may already have made that row current while the signal was muted. Clearing first turns the
  // next line into a real change, so CurrentItemChanged runs.
  setCurrentItem(nullptr);
  setCurrentRow(next);
}

void StockList::mousePressEvent(QMouseEvent* event) {
  // Tells contextMenuEvent whether the menu comes while the button is still down or after its
  // release.
  m_rightPress = event->button() == Qt::RightButton;
  if (event->button() == Qt::LeftButton) {
    m_buttonHeld = true;
    m_pressPos = event->pos();
  }
  m_pressed = itemAt(event->pos());
  if (m_pressed) {
    // Where in the row it was grabbed; the drag picture is moved by this offset to stay under the
    // pointer.
    if (QWidget* widget = itemWidget(m_pressed)) m_pressOffset = widget->mapFrom(viewport(), event->pos());
    m_pressedRect = visualItemRect(m_pressed);
  }
  // Comes last: the base class may change the current item, and the press must be on record by
  // then.
  QListWidget::mousePressEvent(event);
}

void StockList::CreateInsertLine() {
  if (m_insertLine) return;
  // A window of its own, transparent to the mouse so it doesn't catch the events of the drag. It
  // is made anew for each drag, to the width of the row pressed.
  m_insertLine = std::make_unique<QLabel>(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
  m_insertLine->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_insertLine->setObjectName("ShotLine");
  m_insertLine->setStyleSheet("QLabel#ShotLine{background:rgba(110,132,165,178);}");
  m_insertLine->setFixedSize(m_pressedRect.width(), 2);
}

void StockList::CreateDragImage() {
  if (m_dragImage) return;
  m_dragImage = std::make_unique<QLabel>(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
  m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_dragImage->setWindowOpacity(0.95);
  m_dragImage->setStyleSheet("QLabel{background:#102848;}");
  if (m_pressed) {
    if (QWidget* widget = itemWidget(m_pressed)) {
      // On the drag colour: the row's own background is see-through.
      QPixmap picture(widget->size() * widget->devicePixelRatioF());
      // The picture is made in device pixels and labelled with the ratio, so it stays sharp: a 176
      // x 50 row at ratio 2 gives 352 x 100 pixels, shown at 176 x 50.
      picture.setDevicePixelRatio(widget->devicePixelRatioF());
      picture.fill(QColor("#102848"));
      widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
      m_dragImage->setPixmap(picture);
    }
  }
  m_dragImage->setFixedSize(m_pressedRect.size());
}

void StockList::mouseMoveEvent(QMouseEvent* event) {
  if (m_buttonHeld && m_pressed) {
    if (!m_dragging) {
      CreateInsertLine();
      CreateDragImage();
    }
    m_dragging = true;
    const QPoint pos = event->pos();
    if (QListWidgetItem* under = itemAt(pos)) {
      const QRect rect = visualItemRect(under);
      // The pointer's half of the row decides the edge. For a row covering 50 to 99 the centre is
      // 74: at 80 the line goes to 100, at 60 to 51.
      int y = pos.y() > rect.center().y() ? rect.bottom() + 1 : rect.top() + 1;
      // Keeps the line, 2 pixels high, inside the viewport.
      y = std::max(0, std::min(y, viewport()->height() - 2));
      m_insertLine->move(viewport()->mapToGlobal(QPoint(rect.left(), y)));
      m_insertLine->setVisible(rect.contains(pos));
    } else {
      m_insertLine->hide();
    }
    m_dragImage->move(event->globalPos() - m_pressOffset);
    // Over its own row the drag has nothing to do, which the cursor shows once the pointer has
    // moved more than 5 pixels, so a shaky click doesn't flicker.
    if ((m_pressedRect.contains(pos) || pos.isNull()) && (pos - m_pressPos).manhattanLength() > 5)
      setCursor(Qt::ForbiddenCursor);
    else if (!m_pressedRect.contains(pos))
      setCursor(Qt::ArrowCursor);
    if (m_dragImage->isHidden()) m_dragImage->show();
  }
  QListWidget::mouseMoveEvent(event);
}

void StockList::mouseReleaseEvent(QMouseEvent* event) {
  QListWidgetItem* target = itemAt(event->pos());
  // Cleared before DropRow, whose setCurrentRow must get past the check in CurrentItemChanged.
  m_dragging = false;
  // Compared before DropRow can delete the pressed entry; contextMenuEvent uses the answer.
  m_clickCompleted = m_pressed && m_pressed == target;
  if (event->button() == Qt::RightButton) m_rightPress = false;
  if (event->button() == Qt::LeftButton) {
    m_buttonHeld = false;
    for (std::unique_ptr<QLabel>* floating : {&m_dragImage, &m_insertLine}) {
      if (!*floating) continue;
      (*floating)->close();
      floating->release()->deleteLater();
    }
    DropRow(event->pos());
    setCursor(Qt::ArrowCursor);
  }
  QListWidget::mouseReleaseEvent(event);
}

void StockList::DropRow(const QPoint& pos) {
  QListWidgetItem* target = itemAt(pos);
  // Below the last row but inside the viewport means the end of the list. Outside the viewport
  // there is no target, and the drag is dropped without a change.
  if (!target && viewport()->rect().contains(pos) && count() > 0) target = item(count() - 1);
  // The pressed row may have gone with a shorter quote vector.
  const int from = m_pressed ? row(m_pressed) : -1;
  if (target && from >= 0 && target != m_pressed) {
    int at = row(target);
    if (QWidget* widget = itemWidget(target))
      if (widget->mapFrom(viewport(), pos).y() > widget->height() / 2) ++at;
    const OptionalMarketItem data = Row(from)->GetData();
    // Inserted first, then the old row taken out: the index shifts when the
    // old row stood above.
    Follow(false);
    AddRow(data, at);
    // In A B C D, A dropped on the lower half of C gives index 3: A B C A D, row 0 goes, and A
    // ends at 2. D dropped on the upper half of B gives 1: A D B C D, row 4 goes, and D stays at
    // 1.
    RemoveRow(from < at ? from : from + 1);
    m_pressed = nullptr;
    const int now = from < at ? at - 1 : at;
    Follow(true);
    setCurrentRow(now);
    SaveOrder(QString::fromStdWString(data.symbol));
  } else {
    // Nothing moved; brings back the selection that OnData left alone while the button was held.
    RestoreCurrent();
  }
}

void StockList::enterEvent(QEvent* event) {
  if (m_buttonHeld) {
    if (m_dragImage) m_dragImage->show();
    if (m_insertLine) m_insertLine->show();
  }
  QListWidget::enterEvent(event);
}

void StockList::leaveEvent(QEvent* event) {
  // Both are separate windows and would stay on screen beside the list; enterEvent shows them
  // again if the button is still held.
  if (m_dragImage) m_dragImage->hide();
  if (m_insertLine) m_insertLine->hide();
  QListWidget::leaveEvent(event);
}

void StockList::CreateMenu() {
  m_menu = new QMenu(this);
  m_menu->setObjectName("StockListMenu");
  m_menu->setFixedWidth(100);
  const struct {
    const char* text;
    const char* picture;
    void (StockList::*slot)();
  } entries[] = {
      {"删除自选股", ":/optional/Resources/optional/stock_delete.png", &StockList::DeleteSotck},
      {"置顶", ":/optional/Resources/optional/stock_top.png", &StockList::TopSotck},
      {"置底", ":/optional/Resources/optional/stock_bottom.png", &StockList::BottomSotck},
      {"上移一位", ":/optional/Resources/optional/stock_up.png", &StockList::UpSotck},
      {"下移一位", ":/optional/Resources/optional/stock_down.png", &StockList::DownSotck},
  };
  for (const auto& entry : entries) {
    auto* action = new CActionItem(entry.text, m_menu, 2);
    action->SetItemIcon(entry.picture, entry.picture);
    connect(action, &QAction::triggered, this, entry.slot);
    m_menu->addAction(action);
    // Lets eventFilter set the entry's hover background whenever it is painted.
    if (QWidget* content = action->contentWidget()) content->installEventFilter(this);
  }
}

void StockList::contextMenuEvent(QContextMenuEvent* event) {
  // Only on a row, and only when the click stayed on the pressed row: the
  // release just seen, or, for a menu that comes with the press, the press
  // itself (the last release belongs to an earlier click, a drag perhaps).
  const bool completed = m_rightPress ? m_pressed && m_pressed == itemAt(event->pos()) : m_clickCompleted;
  m_rightPress = false;
  if (completed && itemAt(event->pos())) {
    if (!m_menu) CreateMenu();
    // The actions work on m_currentRow, not on the click position. The press has already made the
    // clicked row current through the base class.
    m_menu->exec(event->globalPos());
  }
  QListWidget::contextMenuEvent(event);
}

bool StockList::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint)
    if (auto* content = qobject_cast<CActionContentWidget*>(watched))
      content->SetBackgroundRole(content->rect().contains(content->mapFromGlobal(QCursor::pos())));
  return QListWidget::eventFilter(watched, event);
}
