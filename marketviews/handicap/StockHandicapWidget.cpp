/*
 * Shows one symbol's quote panel: a header, a price line and a grid whose rows depend on the kind
 * of symbol. Quotes, market phase and the current symbol arrive through three observers, and each
 * callback posts its drawing work to the GUI thread. There a quote is stored in m_item, the grid
 * rows are rebuilt if the kind changed, and then texts, colours and type size are renewed in that
 * order. The observers are paused while the widget is hidden. The button adds or removes the
 * symbol in the watch list, and a message from the dispatcher keeps it in step with changes made
 * elsewhere.
 */
#include "marketviews/handicap/StockHandicapWidget.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMap>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

#include "base/Dispatcher.h"
#include "common/MarketStatus.h"
#include "common/TimeUtils.h"
#include "marketviews/Format.h"
#include "messages/UserMessages.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/StockMarket.h"
#include "usercenter/UserCenter.h"
#include "usercenter/UserOptionalStock.h"
#include "widgets/controls/DeletePromptMessage.h"

namespace {

// Names of dynamic properties. Qt does not restyle a widget when such a property changes, so
// RefreshStyle must follow every round of changes.
const char kColorState[] = "ColorState";
const char kButtonState[] = "ButtonState";
constexpr int kValueGap = 3;  // px between a grid value and the next caption

// Optional values ordered with a missing one below every present one.
QString Against(bool has, double value, bool hasBase, double base) {
  if (!has && !hasBase) return QString();
  if (!hasBase) return QStringLiteral("Up");
  if (!has) return QStringLiteral("Down");
  if (value > base) return QStringLiteral("Up");
  if (value < base) return QStringLiteral("Down");
  return QString();
}

// Works for a field of any numeric type with valid and value members. A missing value becomes "-",
// which differs from the "--" a label shows before its first quote.
template <class V>
QString Text(const V& field, QString (*format)(double)) {
  return field.valid ? format(static_cast<double>(field.value)) : QStringLiteral("-");
}

// Accepts null because the fields of rows that the present kind lacks are null in m_fields.
void SetColor(QLabel* label, const QString& state) {
  if (label) label->setProperty(kColorState, state);
}

// Frees an item already taken out of its layout, with everything below it. A layout item does not
// own its widget, so the widget is deleted separately; for a nested layout widget() is null and
// the delete does nothing.
void DeleteLayoutItem(QLayoutItem* item) {
  if (QLayout* nested = item->layout()) {
    while (QLayoutItem* child = nested->takeAt(0)) DeleteLayoutItem(child);
  }
  delete item->widget();
  delete item;
}

}  // namespace

LabelGrid::LabelGrid(bool fixedWidth, QWidget* parent) : QLabel(parent) {
  // Names and phases come from the server: shown as they are, never as markup.
  setTextFormat(Qt::PlainText);
  setText(QStringLiteral("--"));
  // Only labels made with fixedWidth get the 66 px floor that sizeHint applies.
  if (fixedWidth) {
    // Made at its column's width; the grid's layout has the last word.
    m_columnWidth = 66;
    resize(m_columnWidth, height());
  }
}

// Treats m_columnWidth as a floor, not a fixed width: with 66, a text needing 40 px asks for 66
// and one needing 90 px asks for 90.
QSize LabelGrid::sizeHint() const {
  QSize size = QLabel::sizeHint();
  size.setWidth(std::max(size.width(), m_columnWidth));
  return size;
}

QSize LabelGrid::minimumSizeHint() const {
  // Not the label's squeezable minimum: a number is never cut.
  QSize size = QLabel::minimumSizeHint();
  // The base class hint is used here, so the 66 px floor does not count and a short value may
  // still be squeezed down to its text.
  size.setWidth(std::max(size.width(), QLabel::sizeHint().width()));
  return size;
}

// A QLabel holds either text or a picture, so this replaces the "--" set by the constructor.
void LabelGrid::SetPixmap(const QString& path) { setPixmap(QPixmap(path)); }

StockHandicapWidget::StockHandicapWidget(const shell::Services& services, bool followCurrentStock, QWidget* parent)
    : QWidget(parent), m_services(services), m_follow(followCurrentStock), m_guard(this) {
  // The labels must exist before any observer is attached, because the callbacks write to them.
  InitializeUI();
  if (ISingleStockMarket* quotes = m_services.quotes()) quotes->Attach(QuoteObserver());
  if (IStockMarketState* state = m_services.marketState()) state->Attach(StateObserver());
  // Comes after the quote observer is attached, since a change of the current stock sets the key
  // of that observer.
  if (m_follow) {
    if (ICurrentStock* current = m_services.currentStock()) {
      current->Attach(CurrentObserver());
      current->Init();
    }
  }
  // The handler captures a bare this, so the registration must not outlive the widget; the
  // destructor removes it with the same owner pointer.
  base::DispatcherInstance().Register<OptionalStockMessage>(
      [this](OptionalStockMessage* message) { OnOptionalStockMessage(message); }, this);
}

// Mirrors the constructor: whatever was attached there is detached here, and the current stock
// only when m_follow is set.
StockHandicapWidget::~StockHandicapWidget() {
  if (ISingleStockMarket* quotes = m_services.quotes()) quotes->Detach(QuoteObserver());
  if (IStockMarketState* state = m_services.marketState()) state->Detach(StateObserver());
  if (m_follow) {
    if (ICurrentStock* current = m_services.currentStock()) current->Detach(CurrentObserver());
  }
  base::DispatcherInstance().Unregister(OptionalStockMessage::kType, this);
}

// Builds the parts common to every kind of symbol, including grid rows 0 and 1. Rows from 2 on are
// left to SetSymbolType, which runs with the first quote.
void StockHandicapWidget::InitializeUI() {
  setObjectName("StockHandicap");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* main = new QWidget(this);
  main->setObjectName("WidgetMain");
  outer->addWidget(main);

  auto* column = new QVBoxLayout(main);
  column->setContentsMargins(5, 12, 5, 8);
  column->setSpacing(0);

  // Header: name and button, then phase, phase time and trading state.
  auto* header = new QVBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  auto* rowOne = new QHBoxLayout;
  rowOne->setContentsMargins(0, 0, 0, 0);
  rowOne->setSpacing(0);
  m_name = new LabelGrid(false, main);
  m_name->setObjectName("StockName");
  m_button = new QPushButton(main);
  m_button->setObjectName("ButtonState");
  m_button->setFixedSize(18, 18);
  m_button->setFocusPolicy(Qt::NoFocus);
  m_button->setCursor(Qt::PointingHandCursor);
  connect(m_button, &QPushButton::clicked, this, &StockHandicapWidget::ButtonSlots);
  rowOne->addWidget(m_name);
  rowOne->addStretch(1);
  rowOne->addWidget(m_button);
  rowOne->addSpacing(10);
  auto* rowTwo = new QHBoxLayout;
  rowTwo->setContentsMargins(0, 0, 0, 0);
  rowTwo->setSpacing(0);
  m_phase = new LabelGrid(false, main);
  m_phase->setObjectName("StockState");
  m_phaseTime = new LabelGrid(false, main);
  m_phaseTime->setObjectName("StockTime");
  m_tradeState = new LabelGrid(false, main);
  rowTwo->addWidget(m_phase);
  rowTwo->addSpacing(5);
  rowTwo->addWidget(m_phaseTime);
  rowTwo->addSpacing(30);
  rowTwo->addWidget(m_tradeState);
  rowTwo->addStretch(1);
  header->addLayout(rowOne);
  header->addLayout(rowTwo);
  header->addStretch(1);

  // Price line.
  auto* price = new QHBoxLayout;
  price->setContentsMargins(0, 0, 0, 0);
  price->setSpacing(0);
  m_lastPrice = new LabelGrid(false, main);
  m_lastPrice->setObjectName("LastPrice");
  m_arrow = new LabelGrid(false, main);
  // A fixed size keeps the price line from shifting with the size of the picture.
  m_arrow->setFixedSize(12, 9);
  m_changeAmount = new LabelGrid(false, main);
  m_changeAmount->setObjectName("ChangeAmount");
  m_changeRatio = new LabelGrid(false, main);
  m_changeRatio->setObjectName("ChangeRatio");
  price->addWidget(m_lastPrice);
  price->addSpacing(6);
  price->addWidget(m_arrow);
  price->addSpacing(28);
  price->addWidget(m_changeAmount);
  price->addSpacing(38);
  price->addWidget(m_changeRatio);
  price->addStretch(1);

  m_grid = new QGridLayout;
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setSpacing(0);
  AddRow(0, {{{"最高价：", nullptr, kHigh}, {"今 开：", "OpenPrice", kOpen}, {"成交量：", "Volume", kVolume}}}, true);
  AddRow(1, {{{"最低价：", "LowPrice", kLow},
              {"昨 收：", "PreClosePrice", kPreClose},
              {"成交额：", "TurnOverVol", kAmount}}},
         true);
  // AddRow gives an object name to the caption, but this cell passes none and its value label is
  // named instead. It has to follow the AddRow call for row 0, which fills m_fields[kHigh].
  m_fields[kHigh]->setObjectName("HighPrice");

  column->addLayout(header);
  column->addLayout(price);
  column->addLayout(m_grid);
  column->addStretch(1);
}

// Puts cell i into grid columns 2i and 2i + 1, so the third cell has its caption in column 4 and
// its value in column 5. Each field has a single slot in m_fields, so it may stand in only one
// live row at a time.
void StockHandicapWidget::AddRow(int row, const std::array<Cell, 3>& cells, bool fixedWidth) {
  for (int i = 0; i < 3; ++i) {
    const Cell& cell = cells[i];
    // An empty cell carries kFieldCount as its field, which is no index into m_fields; skipping it
    // here keeps that value from being used.
    if (!cell.caption) continue;
    auto* caption = new QLabel(QString::fromUtf8(cell.caption));
    if (cell.objectName) caption->setObjectName(cell.objectName);
    auto* value = new LabelGrid(fixedWidth);
    // A long value never runs into the next caption.
    value->setContentsMargins(0, 0, kValueGap, 0);
    // Both labels are made without a parent; the layout hands them to the widget it manages, which
    // then owns them.
    m_grid->addWidget(caption, row, i * 2);
    m_grid->addWidget(value, row, i * 2 + 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_fields[cell.field] = value;
  }
}

// Takes out and deletes every item that covers the row, spans included. Afterwards UpdateQuote
// passes over the lost fields because their pointers are null.
void StockHandicapWidget::RemoveRow(int row) {
  // Runs backwards because takeAt moves the later items down by one; going forwards would skip the
  // neighbour of each removed item.
  for (int i = m_grid->count() - 1; i >= 0; --i) {
    int r = 0, c = 0, rows = 0, columns = 0;
    m_grid->getItemPosition(i, &r, &c, &rows, &columns);
    if (row < r || row >= r + rows) continue;
    QLayoutItem* item = m_grid->takeAt(i);
    // The value fields of the row stop pointing at the dying labels.
    for (LabelGrid*& field : m_fields)
      if (field && field == item->widget()) field = nullptr;
    DeleteLayoutItem(item);
  }
  // A grid layout keeps its row count after the items are gone, so the row's height and stretch
  // are cleared to let it collapse.
  m_grid->setRowMinimumHeight(row, 0);
  m_grid->setRowStretch(row, 0);
}

// Swaps the rows below the two common ones. It reads the former kind from m_kind to know what to
// remove and does not store the new one; the caller does that afterwards. The same kind again
// returns at once and keeps the labels.
void StockHandicapWidget::SetSymbolType(int kind) {
  if (kind == m_kind) return;
  switch (m_kind) {
    case stock::kStockSymbol:
    case stock::kPlateSymbol:
      // Stocks and plates both fill rows 2 to 5, though with different cells, so a change between
      // them also rebuilds all four.
      for (int row = 5; row >= 2; --row) RemoveRow(row);
      break;
    case stock::kIndexSymbol:
      RemoveRow(3);
      RemoveRow(2);
      break;
    default:
      break;
  }
  switch (kind) {
    case stock::kStockSymbol:
      AddRow(2, {{{"市盈率：", "PE", kPERatio},
                  {"总市值：", "MarketValue", kMarketValue},
                  {"流通值：", "CirculationMarketValue", kCirculationValue}}},
             true);
      AddRow(3, {{{"振 幅：", "Amplitude", kAmplitude}, {"换手率：", "TurnOve", kTurnoverRate}, {"市净率：", "PB", kPBRatio}}},
             true);
      AddRow(4, {{{"平均价：", "AveragePrice", kAveragePrice},
                  {"量 比：", "VolRatio", kVolumeRatio},
                  {"委 比：", "CommissionRatio", kCommissionRatio}}},
             true);
      AddRow(5, {{{"涨停价：", "HighLimit", kLimitUp}, {"跌停价：", "Dropstopprice", kLimitDown}, {nullptr, nullptr, kFieldCount}}},
             true);
      break;
    case stock::kIndexSymbol:
      AddRow(2, {{{"振 幅：", "Amplitude", kAmplitude}, {nullptr, nullptr, kFieldCount}, {nullptr, nullptr, kFieldCount}}},
             true);
      AddRow(3, {{{"上 涨：", "GoUpNum", kRisingCount}, {"平 盘：", "FlatPlate", kFlatCount}, {"下 跌：", "DropNum", kFallingCount}}},
             true);
      break;
    // Plates pass false for fixedWidth, so their value labels have no 66 px floor. They have no
    // average price or price limits, and row 5 holds the counts of rising, flat and falling
    // members instead.
    case stock::kPlateSymbol:
      AddRow(2, {{{"市盈率：", "PE", kPERatio},
                  {"总市值：", "MarketValue", kMarketValue},
                  {"流通值：", "CirculationMarketValue", kCirculationValue}}},
             false);
      AddRow(3, {{{"振 幅：", "Amplitude", kAmplitude}, {"换手率：", "TurnOve", kTurnoverRate}, {"市净率：", "PB", kPBRatio}}},
             false);
      AddRow(4, {{{"量 比：", "VolRatio", kVolumeRatio}, {"委 比：", "CommissionRatio", kCommissionRatio}, {nullptr, nullptr, kFieldCount}}},
             false);
      AddRow(5, {{{"上 涨：", "GoUpNum", kRisingCount}, {"平 盘：", "FlatPlate", kFlatCount}, {"下 跌：", "DropNum", kFallingCount}}},
             false);
      break;
    // An unknown kind gets no extra rows, leaving just the two common ones.
    default:
      break;
  }
}

// Ignored when the widget follows the current stock, because then the key is set by the current
// stock's callback and two sources would overwrite each other.
void StockHandicapWidget::SetStock(const std::wstring& symbol) {
  if (m_follow) return;
  ISingleStockMarket* quotes = m_services.quotes();
  if (!quotes) return;
  quotes->SetKey(QuoteObserver(), symbol);
  // While the observer is paused no refresh is asked for; showEvent resumes it.
  if (!quotes->IsPaused(QuoteObserver())) quotes->Refresh();
}

// The item is captured by value because the posted call may run after this one has returned and
// the reference is gone.
void StockHandicapWidget::OnUpdate(const StockMarketItem& item) {
  ISingleStockMarket* quotes = m_services.quotes();
  std::wstring key;
  // If there is no quote service or no key can be read, there is nothing to compare with and the
  // item is let through.
  if (quotes && quotes->GetKey(QuoteObserver(), &key) && key != item.symbol) return;  // a late answer
  lumisk::PostToGui(m_guard, [this, item] { OnQuoteData(item); });
}

void StockHandicapWidget::OnUpdate(const StockMarketState& state) {
  lumisk::PostToGui(m_guard, [this, state] { OnStateData(state); });
}

void StockHandicapWidget::OnUpdate(const CurrentStockItem& item) {
  ISingleStockMarket* quotes = m_services.quotes();
  if (!quotes) return;
  // The key changes at once, before the posted refresh, so answers for the former symbol are
  // already turned away by the quote callback.
  quotes->SetKey(QuoteObserver(), item.symbol);
  lumisk::PostToGui(m_guard, [this] {
    ISingleStockMarket* subject = m_services.quotes();
    // Both the service and the pause state are looked up again, since either may have changed
    // before the posted call runs.
    if (subject && !subject->IsPaused(QuoteObserver())) subject->Refresh();
  });
}

void StockHandicapWidget::OnStateData(const StockMarketState& state) {
  m_phase->setText(QString::fromStdWString(state.text));
  m_phaseTime->setText(QString::fromStdWString(common::FormatTime(state.time, L"%m/%d %H:%M")));
}

void StockHandicapWidget::OnQuoteData(const StockMarketItem& item) {
  m_item = item;
  // Must run before m_kind is assigned: with the new kind already stored it would see no change
  // and leave the old rows in place.
  SetSymbolType(item.type);
  m_kind = item.type;
  UpdateQuote();
}

// Redraws everything from m_item and expects m_kind and the grid rows to match it already. Values
// go in first, then the style is applied, then the type size is fitted.
void StockHandicapWidget::UpdateQuote() {
  const StockMarketItem& q = m_item;
  m_symbol = QString::fromStdWString(q.symbol);
  // Only the display is in upper case; m_symbol keeps the symbol as delivered, because it is
  // compared with messages and passed to the watch list.
  m_name->setText(stock::FormatName(q.name) + QString::fromUtf8("（") + m_symbol.toUpper() + QString::fromUtf8("）"));

  // An empty symbol leaves the button in its former state.
  if (!q.symbol.empty()) {
    IUserOptionalStock* watch = m_services.watchList();
    const bool listed = watch && watch->IsOptionalStock(q.symbol);
    m_button->setProperty(kButtonState, listed ? QStringLiteral("sub") : QString());
    RefreshStyle();
  }

  // A missing change counts as zero: no colour and no arrow, while its text still becomes "-".
  const double change = q.change.valid ? q.change.value : 0;
  QString sign;
  if (change > 0) {
    sign = QStringLiteral("Up");
    m_arrow->SetPixmap(":/Index/Resources/Index/UpTriangle.png");
    m_arrow->show();
  } else if (change < 0) {
    sign = QStringLiteral("Down");
    m_arrow->SetPixmap(":/Index/Resources/Index/DownTriangle.png");
    m_arrow->show();
  } else {
    m_arrow->hide();
  }
  SetColor(m_changeRatio, sign);
  SetColor(m_lastPrice, sign);
  SetColor(m_changeAmount, sign);

  m_changeRatio->setText(Text(q.change, stock::FormatChangeRatio));
  if (q.last.valid) {
    m_lastPrice->setText(stock::FormatPrice(q.last.value));
  } else {
    m_lastPrice->setText(QStringLiteral("-"));
    // Hides the arrow even if the change is not zero, so it never stands beside a "-".
    m_arrow->hide();
  }
  m_changeAmount->setText(Text(q.diff, stock::FormatChange));
  m_tradeState->setText(stock::FormatTradeState(q.status));

  const bool pre = q.preclose.valid;
  // Read even when the previous close is missing; Against ignores the number when pre is false.
  const double base = q.preclose.value;
  // Lets the code below fill fields without asking which rows exist, as the missing ones are null.
  auto set = [this](Field field, const QString& text) {
    if (m_fields[field]) m_fields[field]->setText(text);
  };
  auto color = [this](Field field, const QString& state) { SetColor(m_fields[field], state); };

  set(kHigh, Text(q.high, stock::FormatHighPrice));
  // High, open and low are coloured against the previous close, not against the last price, so a
  // falling stock may well show a high marked "Up".
  color(kHigh, Against(q.high.valid, q.high.value, pre, base));
  set(kOpen, Text(q.open, stock::FormatOpenPrice));
  color(kOpen, Against(q.open.valid, q.open.value, pre, base));
  set(kVolume, q.vol.valid ? stock::FormatVolume(static_cast<double>(q.vol.value), true) : QStringLiteral("-"));
  set(kLow, Text(q.low, stock::FormatLowPrice));
  color(kLow, Against(q.low.valid, q.low.value, pre, base));
  set(kPreClose, Text(q.preclose, stock::FormatPreClosePrice));
  set(kAmount, Text(q.amt, stock::FormatAmount));
  set(kAmplitude, Text(q.amp, stock::FormatAmplitude));
  set(kPERatio, Text(q.pe, stock::FormatPERatio));
  set(kMarketValue, Text(q.mc, stock::FormatMarketValue));
  set(kCirculationValue, Text(q.cmc, stock::FormatAmount));
  set(kTurnoverRate, q.tr.valid ? stock::FormatTurnoverRate(q.tr.value, false) + "%" : QStringLiteral("-"));
  set(kPBRatio, Text(q.pb, stock::FormatPERatio));
  set(kVolumeRatio, Text(q.qrr, stock::FormatVolumeRatio));
  set(kCommissionRatio, q.cr.valid ? stock::FormatCommissionRatio(q.cr.value) + "%" : QStringLiteral("-"));
  // These rows exist for stocks alone. The two limits get fixed colours, since they lie above and
  // below by their meaning and need no comparison.
  if (m_kind == stock::kStockSymbol) {
    set(kAveragePrice, Text(q.average, stock::FormatPrice));
    color(kAveragePrice, Against(q.average.valid, q.average.value, pre, base));
    set(kLimitUp, Text(q.limit_up, stock::FormatPrice));
    color(kLimitUp, QStringLiteral("Up"));
    set(kLimitDown, Text(q.limit_down, stock::FormatPrice));
    color(kLimitDown, QStringLiteral("Down"));
  }
  if (m_kind == stock::kIndexSymbol || m_kind == stock::kPlateSymbol) {
    // Hands the count on as an integer, where Text would turn it into a double.
    auto count = [](const QuoteField<std::int32_t>& f) {
      return f.valid ? stock::FormatInteger(f.value) : QStringLiteral("-");
    };
    set(kRisingCount, count(q.num_u));
    color(kRisingCount, QStringLiteral("Up"));
    set(kFlatCount, count(q.num_z));
    set(kFallingCount, count(q.num_d));
    color(kFallingCount, QStringLiteral("Down"));
  }
  // Styling comes before fitting because FitValues measures with each label's font, which
  // polishing may change.
  RefreshStyle();
  FitValues();
}

// Picks one type size for all grid values so that the columns fit the width. With a block 300 px
// wide and side margins of 5, room is 290; if the columns need 310, 298 and 288 px at shrink 0, 1
// and 2, it settles on 2.
void StockHandicapWidget::FitValues() {
  QWidget* block = m_grid->parentWidget();
  if (!block || !block->layout()) return;
  const QMargins margins = block->layout()->contentsMargins();
  const int room = block->width() - margins.left() - margins.right();
  // A label made since the last fit still has the skin's type.
  auto SkinPixels = [this](LabelGrid* label) {
    return QFontInfo(label->font()).pixelSize() + (label->styleSheet().isEmpty() ? 0 : m_valueShrink);
  };
  // Per column: the widest caption, or the widest value in a type `shrink`
  // px below the skin's.
  QMap<int, int> captions;
  QMap<int, QList<LabelGrid*>> values;
  for (int i = 0; i < m_grid->count(); ++i) {
    QWidget* widget = m_grid->itemAt(i)->widget();
    if (!widget) continue;
    int row = 0, column = 0, rows = 0, columns = 0;
    m_grid->getItemPosition(i, &row, &column, &rows, &columns);
    // The class tells the two apart: values are LabelGrid, captions plain QLabel.
    if (auto* value = qobject_cast<LabelGrid*>(widget))
      values[column] << value;
    else
      captions[column] = std::max(captions.value(column), widget->sizeHint().width());
  }
  // Total width of all columns if the values were set `shrink` px smaller; captions keep their
  // size. Nothing is changed on the labels here.
  auto needed = [&](int shrink) {
    int width = 0;
    for (int caption : captions) width += caption;
    for (const QList<LabelGrid*>& column : values) {
      int widest = 0;
      for (LabelGrid* label : column) {
        QFont font = label->font();
        font.setPixelSize(std::max(1, SkinPixels(label) - shrink));
        // The part of the label's width that is not text, such as the gap on its right, stays the
        // same at every size. QLabel's own hint is taken because the 66 px floor of LabelGrid
        // would pass for frame around a short text.
        const int frame =
            std::max(0, label->QLabel::sizeHint().width() - label->fontMetrics().horizontalAdvance(label->text()));
        widest = std::max(widest, QFontMetrics(font).horizontalAdvance(label->text()) + frame);
      }
      width += widest;
    }
    return width;
  };
  // The search stops here even if the columns are still too wide, which keeps the values readable.
  constexpr int kMostShrink = 3;
  int shrink = 0;
  while (shrink < kMostShrink && needed(shrink) > room) ++shrink;
  for (const QList<LabelGrid*>& column : values) {
    for (LabelGrid* label : column) {
      // The label's own rule outweighs the skin's type size and keeps its
      // weight and colours.
      const QString rule =
          shrink == 0 ? QString() : QStringLiteral("font-size: %1px;").arg(std::max(1, SkinPixels(label) - shrink));
      // Setting a sheet polishes the label again, so an unchanged rule is not set twice.
      if (label->styleSheet() != rule) label->setStyleSheet(rule);
    }
  }
  // Stored only after the loop, because SkinPixels needs the former shrink for labels still
  // carrying the former rule.
  m_valueShrink = shrink;
}

// Adds an unlisted symbol at once, but asks before removing a listed one.
void StockHandicapWidget::ButtonSlots(bool) {
  if (m_symbol.isEmpty()) return;
  IUserOptionalStock* watch = m_services.watchList();
  if (!watch) return;
  // The symbol asked about, even if another quote arrives while the question is open.
  const std::wstring symbol = m_symbol.toStdWString();
  if (watch->IsOptionalStock(symbol)) {
    DeletePromptStruct prompt;
    prompt.title = QString::fromUtf8("删除自选股");
    prompt.content = QString::fromUtf8("确定将所选择的股票从全部的自选股分组中删除吗？");
    prompt.okText = QString::fromUtf8("是");
    prompt.cancelText = QString::fromUtf8("否");
    prompt.showCheck = true;
    prompt.key = "UserDeleteOptiaonalTag";
    DeletePromptMessage* dialog = DeletePromptMessage::Instance(nullptr);
    dialog->SetPromptMessage(prompt);
    // The widget may be destroyed while the dialog is open, so no member may be touched until this
    // pointer has been checked.
    const QPointer<StockHandicapWidget> alive(this);
    const int answer = dialog->PromptExec();
    // Only an answer of 1 removes the symbol; any other result leaves the list as it is.
    if (!alive || answer != 1) return;
    watch = m_services.watchList();
    if (!watch) return;
    watch->RemoveStockSymbol(symbol);
    // If another symbol is shown by now, the button already describes that one and must not
    // change.
    if (m_symbol.toStdWString() == symbol) m_button->setProperty(kButtonState, QString());
  } else {
    watch->AddStockSymbol(symbol);
    m_button->setProperty(kButtonState, QStringLiteral("sub"));
  }
  RefreshStyle();
}

void StockHandicapWidget::OnOptionalStockMessage(OptionalStockMessage* message) {
  if (!message || !m_button) return;
  // Messages about other symbols are dropped; the comparison is case-sensitive and uses the symbol
  // as delivered.
  if (m_symbol.isEmpty() || QString::fromWCharArray(message->GetSymbol()) != m_symbol) return;
  if (message->GetOperation() == OptionalStockMessage::kAdded)
    m_button->setProperty(kButtonState, QStringLiteral("sub"));
  else if (message->GetOperation() == OptionalStockMessage::kRemoved)
    m_button->setProperty(kButtonState, QString());
  RefreshStyle();
}

// Makes changed properties visible. Setting the widget's own sheet again restyles it together with
// its children.
void StockHandicapWidget::RefreshStyle() {
  if (!styleSheet().isEmpty()) {
    setStyleSheet(styleSheet());
    return;
  }
  // Without a sheet of its own, setting the empty one again re-polishes
  // nothing: the labels and the button carrying the properties are polished
  // again by hand.
  QStyle* s = style();
  QList<QWidget*> marked;
  for (LabelGrid* label : findChildren<LabelGrid*>()) marked << label;
  marked << m_button;
  for (QWidget* w : marked) {
    s->unpolish(w);
    s->polish(w);
    w->update();
  }
}

// Counterpart of hideEvent: both observers run only while the widget is shown.
void StockHandicapWidget::showEvent(QShowEvent* event) {
  if (ISingleStockMarket* quotes = m_services.quotes()) quotes->Resume(QuoteObserver(), true);
  if (IStockMarketState* state = m_services.marketState()) state->Resume(StateObserver(), true);
  QWidget::showEvent(event);
}

void StockHandicapWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The room for the columns follows the width, so the type may shrink or grow back with each
  // resize.
  FitValues();
}

void StockHandicapWidget::hideEvent(QHideEvent* event) {
  if (ISingleStockMarket* quotes = m_services.quotes()) quotes->Pause(QuoteObserver());
  if (IStockMarketState* state = m_services.marketState()) state->Pause(StateObserver());
  QWidget::hideEvent(event);
}
