// The quote block: texts and colour states by record, rows by kind, the
// watch-list button against the signed-in account on the local service.
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "shell/ServiceFactories.h"
#include "stockmarket/StockMarket.h"
#include "widgets/settings/UserSection.h"
#include "HandicapFixture.h"
#include "base/Dispatcher.h"
#include "common/SerializeManager.h"
#include "marketviews/handicap/StockHandicapWidget.h"
#include "messages/UserMessages.h"
#include "../MarkupPicture.h"

namespace {

using handicaptest::Record;
using handicaptest::RunHandicapPosts;
using testsupport::QtWaitFor;
using Field = StockHandicapWidget::Field;

const char kGridUpdate[] = "/api.php/v1/optional/update";

using charvellatest::RedPictureMarkup;
using charvellatest::ShowsRed;

// An unset property reads as an empty string, so "" stands for a label without a colour state,
// whether it was cleared or never set.
QString State(QWidget* w) { return w->property("ColorState").toString(); }
// "sub" means the shown symbol is on the watch list, "" that it is not or that no quote has come
// yet.
QString Button(StockHandicapWidget& grid) { return grid.WatchButton()->property("ButtonState").toString(); }

// A grid that never shows: the quote subject sends it nothing of its own.
class QuoteGrid : public ::testing::Test {
 protected:
  // Hands the record straight to the grid, past the quote subject, and runs the posts so that the
  // labels can be read on the next line.
  void Feed(const StockMarketItem& item) {
    grid.OnUpdate(item);
    RunHandicapPosts();
  }
  QString Text(Field f) const { return grid.FieldLabel(f) ? grid.FieldLabel(f)->text() : QString("<none>"); }
  StockHandicapWidget grid{shell::DataServiceFactories(), false};
};

TEST_F(QuoteGrid, BeforeAnyQuoteEveryValueShowsTwoDashesAndTheButtonDoesNothing) {
  // The service is shared by the tests, so requests are compared with the count at the start, not
  // with zero.
  const int requests = handicaptest::Service().RequestCount(kGridUpdate);
  for (QLabel* label : {grid.NameLabel(), grid.PhaseLabel(), grid.PhaseTimeLabel(), grid.TradeStateLabel(),
                        grid.LastPriceLabel(), grid.ArrowLabel(), grid.ChangeAmountLabel(), grid.ChangeRatioLabel()})
    EXPECT_EQ("--", label->text()) << label->objectName().toStdString();
  for (Field f : {Field::kHigh, Field::kOpen, Field::kVolume, Field::kLow, Field::kPreClose, Field::kAmount})
    EXPECT_EQ("--", Text(f));
  // The rows that depend on the kind do not exist before the first record; the six values checked
  // above are there from the start.
  EXPECT_EQ(nullptr, grid.FieldLabel(Field::kPERatio));
  grid.WatchButton()->click();
  EXPECT_EQ("", Button(grid));
  EXPECT_EQ(requests, handicaptest::Service().RequestCount(kGridUpdate));
}

TEST_F(QuoteGrid, ValuesAreFormattedByField) {
  StockMarketItem q = Record(L"sh600000");
  q.name = L"浦发银行";
  // Amounts are scaled by size: 987654321 / 100000000 gives 9.88亿, and 8765432 / 10000 gives
  // 876.54万. Volume is first turned into lots of 100: 2345678 is 23456.78 lots, shown as 2.35万手.
  q.mc.Set(987654321);
  q.cmc.Set(8765432);
  q.vol.Set(2345678);
  q.amt.Set(123456789);
  // Turnover rate and amplitude are already in percent, 1.234 giving 1.23%, whereas the commission
  // ratio is a fraction, 0.1234 giving 12.34%. High and PE are left unset and show a single dash,
  // unlike the two dashes before any record.
  q.tr.Set(1.234);
  q.cr.Set(0.1234);
  q.amp.Set(3.456);
  q.status = static_cast<stock::StockStatus>(1);
  Feed(q);
  EXPECT_EQ(QString::fromUtf8("浦发银行（SH600000）"), grid.NameLabel()->text());
  const struct {
    Field field;
    const char* text;
  } cases[] = {
      {Field::kMarketValue, "9.88亿"},  {Field::kCirculationValue, "876.54万"}, {Field::kVolume, "2.35万手"},
      {Field::kAmount, "1.23亿"},       {Field::kTurnoverRate, "1.23%"},        {Field::kCommissionRatio, "12.34%"},
      {Field::kAmplitude, "3.46%"},     {Field::kHigh, "-"},                    {Field::kPERatio, "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(QString::fromUtf8(c.text), Text(c.field)) << c.text;
  EXPECT_EQ(QString::fromUtf8("停牌"), grid.TradeStateLabel()->text());

  // 500 shares are 5 lots, too few for the 万 unit. The listed status must also clear the
  // suspension text that the first record put up.
  q.vol.Set(500);
  q.status = stock::kListed;
  Feed(q);
  EXPECT_EQ(QString::fromUtf8("5.00手"), Text(Field::kVolume));
  EXPECT_EQ("", grid.TradeStateLabel()->text());
}

TEST_F(QuoteGrid, PricesAreColouredAgainstThePreviousClose) {
  // A missing value shows a dash but compares as zero: no high against a close of 10 is "Down", a
  // high of 9 without a close is "Up", and with both missing the two are equal and have no colour.
  const struct {
    bool hasHigh;
    double high;
    bool hasPre;
    const char* text;
    const char* state;
  } cases[] = {
      {true, 10.5, true, "10.50", "Up"}, {true, 9.5, true, "9.50", "Down"}, {true, 10, true, "10.00", ""},
      {false, 0, true, "-", "Down"},     {true, 9, false, "9.00", "Up"},    {false, 0, false, "-", ""},
  };
  for (const auto& c : cases) {
    StockMarketItem q = Record(L"sh600000");
    if (c.hasHigh) q.high.Set(c.high);
    if (c.hasPre) q.preclose.Set(10);
    // Limits keep their colours whatever the values.
    q.limit_up.Set(1);
    // The limits are set the wrong way round the close of 10: 1 for the upper, 100 for the lower.
    // Any comparison with the close would therefore swap their colours.
    q.limit_down.Set(100);
    Feed(q);
    EXPECT_EQ(c.text, Text(Field::kHigh));
    EXPECT_EQ(c.state, State(grid.FieldLabel(Field::kHigh))) << c.text;
    EXPECT_EQ("Up", State(grid.FieldLabel(Field::kLimitUp)));
    EXPECT_EQ("Down", State(grid.FieldLabel(Field::kLimitDown)));
    EXPECT_EQ("", State(grid.FieldLabel(Field::kVolume)));
  }
}

TEST_F(QuoteGrid, ThePriceLineFollowsTheChangeRatio) {
  // One sign, that of the change ratio, colours all three labels. The arrow needs a last price as
  // well as a change other than zero, so the fifth case has the colour "Up" but no arrow.
  const struct {
    bool hasLast;
    bool hasChange;
    double change;
    const char* last;
    const char* ratio;
    const char* state;
    bool arrow;
  } cases[] = {
      {true, true, 1.5, "10.00", "+1.50%", "Up", true},    {true, true, -1.5, "10.00", "-1.50%", "Down", true},
      {true, true, 0, "10.00", "0.00%", "", false},       {true, false, 0, "10.00", "-", "", false},
      {false, true, 1.5, "-", "+1.50%", "Up", false},
  };
  grid.show();  // the arrow's own visibility
  for (const auto& c : cases) {
    StockMarketItem q = Record(L"sh600000");
    if (c.hasLast) q.last.Set(10);
    if (c.hasChange) q.change.Set(c.change);
    Feed(q);
    EXPECT_EQ(c.last, grid.LastPriceLabel()->text());
    EXPECT_EQ(c.ratio, grid.ChangeRatioLabel()->text());
    // The amount is never set here, so its label keeps the dash and still takes the colour.
    EXPECT_EQ("-", grid.ChangeAmountLabel()->text());
    for (QWidget* w : {grid.LastPriceLabel(), grid.ChangeAmountLabel(), grid.ChangeRatioLabel()})
      EXPECT_EQ(c.state, State(w)) << c.last << " " << c.ratio;
    EXPECT_EQ(c.arrow, grid.ArrowLabel()->isVisible()) << c.last << " " << c.ratio;
  }
  grid.hide();
}

// Collects the captions that exist, in the order of this list and not of the layout. A row that is
// absent is skipped, so comparing whole lists catches missing rows and surplus ones alike. The
// object names are matched exactly, so their spelling has to stay in step with the widget.
QStringList Captions(StockHandicapWidget& grid) {
  QStringList names;
  for (const char* name : {"PE", "MarketValue", "CirculationMarketValue", "Amplitude", "TurnOve", "PB", "AveragePrice",
                           "VolRatio", "CommissionRatio", "HighLimit", "Dropstopprice", "GoUpNum", "FlatPlate",
                           "DropNum"})
    if (QLabel* caption = grid.findChild<QLabel*>(name)) names << caption->objectName() + "=" + caption->text();
  return names;
}

TEST_F(QuoteGrid, RowsFollowTheKindAndSurviveQuotesOfTheSameKind) {
  const QStringList stockRows = {
      "PE=市盈率：",      "MarketValue=总市值：", "CirculationMarketValue=流通值：", "Amplitude=振 幅：",
      "TurnOve=换手率：", "PB=市净率：",          "AveragePrice=平均价：",          "VolRatio=量 比：",
      "CommissionRatio=委 比：", "HighLimit=涨停价：", "Dropstopprice=跌停价："};
  const QStringList indexRows = {"Amplitude=振 幅：", "GoUpNum=上 涨：", "FlatPlate=平 盘：", "DropNum=下 跌："};
  const QStringList plateRows = {"PE=市盈率：",      "MarketValue=总市值：", "CirculationMarketValue=流通值：",
                                 "Amplitude=振 幅：", "TurnOve=换手率：",    "PB=市净率：",
                                 "VolRatio=量 比：",  "CommissionRatio=委 比：", "GoUpNum=上 涨：",
                                 "FlatPlate=平 盘：", "DropNum=下 跌："};
  Feed(Record(L"sh600000"));
  EXPECT_EQ(stockRows, Captions(grid));
  // QPointer turns null when its object is destroyed, so a deleted label can be noticed without
  // touching freed memory.
  QPointer<LabelGrid> pe = grid.FieldLabel(Field::kPERatio);
  QPointer<LabelGrid> high = grid.FieldLabel(Field::kHigh);
  ASSERT_TRUE(pe);
  EXPECT_EQ(66, pe->width());
  // Same kind, another symbol: the comparison is of addresses, so rows rebuilt with equal captions
  // would fail it.
  Feed(Record(L"sh600004"));
  EXPECT_EQ(pe.data(), grid.FieldLabel(Field::kPERatio)) << "the same kind keeps its labels";

  StockMarketItem index = Record(L"sh000001", stock::kIndexSymbol);
  index.num_u.Set(1200);
  index.num_z.Set(80);
  index.num_d.Set(900);
  Feed(index);
  EXPECT_TRUE(pe.isNull()) << "the stock rows are deleted";
  EXPECT_EQ(indexRows, Captions(grid));
  EXPECT_EQ("1200", Text(Field::kRisingCount));
  EXPECT_EQ("80", Text(Field::kFlatCount));
  EXPECT_EQ("900", Text(Field::kFallingCount));
  EXPECT_EQ("Up", State(grid.FieldLabel(Field::kRisingCount)));
  EXPECT_EQ("Down", State(grid.FieldLabel(Field::kFallingCount)));
  EXPECT_EQ(nullptr, grid.FieldLabel(Field::kLimitUp));
  QPointer<LabelGrid> rising = grid.FieldLabel(Field::kRisingCount);

  // The plate has a rising count just as the index does, yet the index's label must be gone: rows
  // are rebuilt on each change of kind, not carried over. No counts are set in this record, so the
  // new label shows a dash.
  Feed(Record(L"bk100001", stock::kPlateSymbol));
  EXPECT_TRUE(rising.isNull());
  EXPECT_EQ(plateRows, Captions(grid));
  EXPECT_EQ("-", Text(Field::kRisingCount));
  EXPECT_EQ(nullptr, grid.FieldLabel(Field::kAveragePrice));

  Feed(Record(L"sh600000"));
  EXPECT_EQ(stockRows, Captions(grid));
  Feed(Record(L"xx", stock::kInvalidSymbol));
  EXPECT_EQ(QStringList(), Captions(grid)) << "kind 0 keeps rows 0 and 1 only";
  // The high label is still the one from the first record, after four changes of kind; rows 0 and
  // 1 are never rebuilt.
  EXPECT_EQ(high.data(), grid.FieldLabel(Field::kHigh));
  // The 8 are the name, phase, phase time, trade state, last price, arrow, change amount and
  // change ratio labels.
  EXPECT_EQ(8 + 6, grid.findChildren<LabelGrid*>().size()) << "header, price line and the six values of rows 0 and 1";
}

TEST_F(QuoteGrid, LateAnswersForTheOldSymbolAreDropped) {
  grid.SetStock(L"sh600000");
  grid.SetStock(L"sh600004");  // the subject hands over the empty record of the new key
  RunHandicapPosts();
  EXPECT_EQ(QString::fromUtf8("（SH600004）"), grid.NameLabel()->text());
  EXPECT_EQ("-", Text(Field::kHigh));
  // Plays an answer that was still on its way when the symbol changed. Once SetStock has named a
  // symbol, a record for another one must alter neither the symbol nor the values.
  StockMarketItem late = Record(L"sh600000");
  late.high.Set(11);
  Feed(late);
  EXPECT_EQ("sh600004", grid.Symbol());
  EXPECT_EQ("-", Text(Field::kHigh));
}

TEST(QuoteGridFollowing, TheCurrentSymbolIsTheKeyAndSetStockIsIgnored) {
  GetCurrentStock()->SetCurrentStock(L"sh600000", 0);
  // With true the grid follows the current symbol; the fixture's grid passes false and takes its
  // symbol from SetStock.
  StockHandicapWidget grid(shell::DataServiceFactories(), true);
  std::wstring key;
  ASSERT_TRUE(GetSingleStockMarket()->GetKey(&grid, &key));
  EXPECT_EQ(L"sh600000", key);
  grid.SetStock(L"sh600004");
  ASSERT_TRUE(GetSingleStockMarket()->GetKey(&grid, &key));
  EXPECT_EQ(L"sh600000", key);
  GetCurrentStock()->SetCurrentIndex(L"sh000001", 0);
  // The grid moves its subscription to the new symbol through the posts, so the key is read after
  // them.
  RunHandicapPosts();
  ASSERT_TRUE(GetSingleStockMarket()->GetKey(&grid, &key));
  EXPECT_EQ(L"sh000001", key);
  EXPECT_EQ(stock::kIndexSymbol, grid.SymbolKind()) << "the empty record of the new key switches the rows";
}

TEST_F(QuoteGrid, UpAndDownColourTheLabelsUnderTheSkin) {
  handicaptest::ApplySkin();
  grid.resize(353, 200);
  const struct {
    double change;
    const char* colour;
  } cases[] = {{1, "#ff3758"}, {-1, "#08f3b3"}, {0, "#8fa2ad"}};
  for (const auto& c : cases) {
    StockMarketItem q = Record(L"sh600000");
    q.last.Set(10);
    q.change.Set(c.change);
    Feed(q);
    // Style sheet colours reach the palette when a widget is polished, which normally happens on
    // showing. This grid stays hidden, so it is polished by hand.
    grid.ensurePolished();
    QLabel* last = grid.LastPriceLabel();
    EXPECT_EQ(c.colour, last->palette().color(last->foregroundRole()).name()) << c.change;
  }
  // The skin belongs to the whole application and would otherwise change fonts and sizes in the
  // tests that follow.
  qApp->setStyleSheet(QString());
}

// Under the skin, at the panel's 353 px: every value of the grid is whole,
// however long its figure gets with its unit (in a smaller type where the
// columns alone have no room), and no label of the grid runs into another or
// out of the block; values that fit keep their 66 px columns and the skin's
// type, and the block never asks the panel for more width.
TEST_F(QuoteGrid, EveryValueIsWholeAndTheBlockKeepsItsWidth) {
  handicaptest::ApplySkin();
  // Takes the skin off in a destructor, because an ASSERT below can leave the test early.
  struct Unskin {
    ~Unskin() { qApp->setStyleSheet(QString()); }
  } unskin;
  constexpr int kPanelWidth = 353;
  // Works on a copy and fills the fields of all kinds at once; each kind shows only those it has
  // rows for. The commission ratio of -1 is a fraction and comes out as -100.00%.
  auto longest = [](StockMarketItem q) {
    q.high.Set(1234.56);
    q.low.Set(1234.56);
    q.open.Set(1234.56);
    q.preclose.Set(1234.56);
    q.vol.Set(9999990000.0);          // 9999.99万手
    q.amt.Set(98765432100000.0);      // 987654.32亿
    q.mc.Set(29114018000000.0);       // 291140.18亿
    q.cmc.Set(21234567000000.0);      // 212345.67亿
    q.pe.Set(-12345.67);
    q.pb.Set(12345.67);
    q.amp.Set(99.99);
    q.tr.Set(99.99);
    q.qrr.Set(12345.67);
    q.cr.Set(-1);
    q.average.Set(1234.56);
    q.limit_up.Set(1234.56);
    q.limit_down.Set(1234.56);
    q.num_u.Set(12345);
    q.num_z.Set(12345);
    q.num_d.Set(12345);
    return q;
  };
  StockMarketItem shortest = Record(L"sh600000");
  shortest.high.Set(10.5);
  shortest.vol.Set(2345678);
  shortest.amt.Set(123456789);
  shortest.mc.Set(987654321);
  shortest.cmc.Set(8765432);
  shortest.pe.Set(12.3);
  const struct {
    const char* name;
    StockMarketItem quote;
    bool columns66;  // every fixed value keeps 66 px
  } cases[] = {
      {"a stock's short values", shortest, true},
      {"a stock's longest values", longest(Record(L"sh601398")), false},
      {"an index's longest values", longest(Record(L"sh000001", stock::kIndexSymbol)), false},
      {"a plate's longest values", longest(Record(L"bk100475", stock::kPlateSymbol)), false},
  };
  grid.resize(kPanelWidth, 200);
  grid.show();
  ASSERT_TRUE(QtWaitFor([&] { return grid.isVisible(); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Feed(c.quote);
    // Qt lays out on a later event, so the layout is forced now; otherwise the geometry below
    // could still be that of the previous case.
    grid.layout()->activate();
    RunHandicapPosts();
    // Confirms that the long figure really is on the label, not cut or replaced to make it fit. An
    // index has no market value row, so it is left out.
    if (!c.columns66 && grid.FieldLabel(Field::kMarketValue)) {
      EXPECT_EQ(QString::fromUtf8("291140.18亿"), Text(Field::kMarketValue));
    }
    EXPECT_LE(grid.minimumSizeHint().width(), kPanelWidth);
    auto* layout = grid.findChild<QGridLayout*>();
    ASSERT_NE(layout, nullptr);
    QWidget* block = grid.FieldLabel(Field::kHigh)->parentWidget();
    // The labels must keep 5 px clear of the block's left and right edges, not merely stay inside
    // it.
    const QRect inside = block->contentsRect().marginsRemoved(QMargins(5, 0, 5, 0));
    std::vector<QLabel*> labels;
    // Goes through the layout rather than the children, so that captions and values of the grid
    // are taken and the header is not. Items that hold no widget fail the cast and are passed
    // over.
    for (int i = 0; i < layout->count(); ++i)
      if (auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget())) labels.push_back(label);
    ASSERT_GE(labels.size(), 12u);
    int values = 0;
    for (QLabel* label : labels) {
      const std::string text = label->text().toStdString();
      // Measured in the label's own font, so a value set in smaller type is judged by the width it
      // really takes.
      const int advance = label->fontMetrics().horizontalAdvance(label->text());
      EXPECT_GE(label->contentsRect().width(), advance) << text;
      EXPECT_TRUE(inside.contains(label->geometry())) << text << " leaves the block";
      for (QLabel* other : labels) {
        if (other == label) continue;
        EXPECT_FALSE(label->geometry().intersects(other->geometry())) << text << " / " << other->text().toStdString();
      }
      // Values are LabelGrid objects and captions plain labels, so the column width and type size
      // are demanded of the values alone.
      if (qobject_cast<LabelGrid*>(label)) {
        ++values;
        if (c.columns66) {
          EXPECT_EQ(label->width(), 66) << text;
          EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 12) << text;
        }
      }
    }
    // Rows 0 and 1 hold six values for every kind; fewer would mean that the checks above ran on
    // an incomplete grid.
    EXPECT_GE(values, 6);
  }
  grid.hide();
}

TEST_F(QuoteGrid, WatchListMessagesMoveTheButtonOnlyForTheShownSymbol) {
  Feed(Record(L"sh600000"));
  // The order matters: the removal of the other symbol comes while the button is "sub", so a grid
  // that ignored the symbol would be caught there, as it would by the first addition.
  const struct {
    int operation;
    const wchar_t* symbol;
    const char* state;
  } cases[] = {
      {OptionalStockMessage::kAdded, L"sh600004", ""},
      {OptionalStockMessage::kAdded, L"sh600000", "sub"},
      {OptionalStockMessage::kRemoved, L"sh600004", "sub"},
      {OptionalStockMessage::kRemoved, L"sh600000", ""},
  };
  for (const auto& c : cases) {
    OptionalStockMessage message(c.operation, c.symbol);
    base::DispatcherInstance().onMessage(&message);
    EXPECT_EQ(c.state, Button(grid));
  }
  // A null message is called in directly, past the dispatcher, and must leave the button as it
  // was.
  grid.OnOptionalStockMessage(nullptr);
  EXPECT_EQ("", Button(grid));
}

// The button against the account: the service stores each change, and each
// change is announced once.
class WatchButton : public ::testing::Test {
 protected:
  void SetUp() override {
    handicaptest::Service().ClearFaults();
    // As the frame does: the prompt's "do not ask again" is the signed-in user's.
    settings::SetUidSource(shell::DataServiceFactories().uid);
    // The remembered answer is stored per user and outlasts a test, so it is reset here; left at
    // true, the removals would never ask.
    common::SinglePersistentInstance().SaveValue<bool>(std::to_wstring(handicaptest::kUid),
                                                       L"PormptUserDeleteOptiaonalTag", false);
    // The account starts with another symbol only, so the button begins empty for sh600000 and
    // each test can see whether that other entry survives.
    ASSERT_TRUE(handicaptest::SetAccountList({"sh600004"}));
    base::DispatcherInstance().Register<OptionalStockMessage>(
        [this](OptionalStockMessage* m) {
          // Records operation and symbol as one string: an addition of sh600000 becomes
          // "0sh600000", its removal "1sh600000".
          messages << QString::number(m->GetOperation()) + QString::fromWCharArray(m->GetSymbol());
        },
        this);
    grid = std::make_unique<StockHandicapWidget>(shell::DataServiceFactories(), false);
    grid->SetStock(L"sh600000");
    grid->show();
    // A real quote from the service.
    ASSERT_TRUE(QtWaitFor([&] { return grid->LastPriceLabel()->text() != "--" && grid->Symbol() == "sh600000"; }));
    EXPECT_EQ("", Button(*grid));
  }
  void TearDown() override {
    // The grid goes before the rest is undone. The handler captures this fixture, so it must be
    // unregistered before the fixture is destroyed.
    grid.reset();
    base::DispatcherInstance().Unregister(OptionalStockMessage::kType, this);
    settings::SetUidSource({});
  }
  std::unique_ptr<StockHandicapWidget> grid;
  QStringList messages;
};

TEST_F(WatchButton, AddsAndAfterConfirmingRemoves) {
  QTest::mouseClick(grid->WatchButton(), Qt::LeftButton);
  // The button changes within the click, before the service has answered; the server's list is
  // waited for separately.
  EXPECT_EQ("sub", Button(*grid));
  EXPECT_TRUE(QtWaitFor([] { return handicaptest::ServerList() == QStringList({"sh600000", "sh600004"}); }))
      << handicaptest::ServerList().join(",").toStdString();
  EXPECT_TRUE(QtWaitFor([&] { return !messages.isEmpty(); }));

  // The answer is arranged before the click, since the click does not return while the prompt is
  // open. Cancelling must leave the symbol on the list.
  handicaptest::AnswerPrompt("BtnCancel");
  QTest::mouseClick(grid->WatchButton(), Qt::LeftButton);
  EXPECT_EQ("sub", Button(*grid));

  handicaptest::AnswerPrompt("BtnOk");
  QTest::mouseClick(grid->WatchButton(), Qt::LeftButton);
  EXPECT_EQ("", Button(*grid));
  EXPECT_TRUE(QtWaitFor([] { return handicaptest::ServerList() == QStringList({"sh600004"}); }))
      << handicaptest::ServerList().join(",").toStdString();
  EXPECT_TRUE(QtWaitFor([&] { return messages.size() == 2; }));
  // Gives a second announcement of the same change the chance to arrive; the wait above ends as
  // soon as there are two messages.
  RunHandicapPosts();
  EXPECT_EQ(QStringList({"0sh600000", "1sh600000"}), messages) << "each change announced once";
}

TEST_F(WatchButton, ARememberedConfirmationRemovesWithoutAsking) {
  QTest::mouseClick(grid->WatchButton(), Qt::LeftButton);
  // Waits until the addition is stored. The list began as sh600004 alone, so without this step the
  // last check could be met by the starting state.
  ASSERT_TRUE(QtWaitFor([] { return handicaptest::ServerList().contains("sh600000"); }));
  common::SinglePersistentInstance().SaveValue<bool>(std::to_wstring(handicaptest::kUid),
                                                     L"PormptUserDeleteOptiaonalTag", true);
  QTest::mouseClick(grid->WatchButton(), Qt::LeftButton);  // would block on a dialog otherwise
  EXPECT_EQ("", Button(*grid));
  EXPECT_TRUE(QtWaitFor([] { return handicaptest::ServerList() == QStringList({"sh600004"}); }));
}

TEST_F(WatchButton, AFailingServiceNeverLosesTheUsersSymbols) {
  // Every send fails until the list is read: the user centre's own retry
  // (a scaled second later) must not land the change before the look.
  ASSERT_TRUE(handicaptest::Service().SetFault(kGridUpdate, R"("errno":40050)"));
  const int before = handicaptest::Service().RequestCount(kGridUpdate);
  QTest::mouseClick(grid->WatchButton(), Qt::LeftButton);
  // One request beyond the earlier count shows that the change was really sent and refused, so the
  // list is read after a failure and not before the attempt.
  ASSERT_TRUE(handicaptest::Service().WaitForRequests(kGridUpdate, before + 1));
  EXPECT_TRUE(handicaptest::ServerList().contains("sh600004"));
  EXPECT_EQ("sub", Button(*grid)) << "the button shows the user's decision";
  ASSERT_TRUE(handicaptest::Service().ClearFaults());
  // The next change carries the whole list the user made.
  handicaptest::AnswerPrompt("BtnOk");
  QTest::mouseClick(grid->WatchButton(), Qt::LeftButton);
  EXPECT_TRUE(QtWaitFor([] { return handicaptest::ServerList() == QStringList({"sh600004"}); }));
  // Adding the symbol again must bring both entries to the server, the newest first, which shows
  // that changes are stored once more after the failure.
  QTest::mouseClick(grid->WatchButton(), Qt::LeftButton);
  EXPECT_TRUE(QtWaitFor([] { return handicaptest::ServerList() == QStringList({"sh600000", "sh600004"}); }));
}

}  // namespace

// Names and phases are the server's texts: markup in them shows as it is,
// never as a picture from the disk.
TEST_F(QuoteGrid, NamesAndPhasesShowAsTheyAreNeverAsMarkup) {
  // The directory lives to the end of the test, so a label that did interpret the markup would
  // still find the picture.
  QTemporaryDir dir;
  const QString markup = RedPictureMarkup(dir);
  StockMarketItem q = Record(L"sh600000");
  q.name = markup.toStdWString();
  Feed(q);
  StockMarketState state;
  state.text = markup.toStdWString();
  state.time = 1490061600;
  state.valid = 1;
  // The phase arrives through its own overload of OnUpdate, which Feed does not cover, so the
  // posts are run by hand.
  grid.OnUpdate(state);
  RunHandicapPosts();
  for (QLabel* label : {grid.NameLabel(), grid.PhaseLabel()}) {
    // The grid is not shown, so the labels get a size by hand, with room for a picture to be
    // drawn.
    label->resize(240, 40);
    // Only the beginning is compared, because the name label adds the symbol in brackets after the
    // name.
    EXPECT_TRUE(label->text().startsWith(markup)) << label->text().toStdString();
    // A label's text() returns the same string whether it is drawn plainly or as rich text, so
    // what is painted has to be checked as well.
    EXPECT_FALSE(ShowsRed(label)) << label->objectName().toStdString();
  }
}
