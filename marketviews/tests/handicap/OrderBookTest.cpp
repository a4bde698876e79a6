// The five-level order book: cell texts and colours from stock records, the
// row marks of clicks, what other kinds and key changes leave behind.
#include <QPointer>

#include <memory>

#include "shell/ServiceFactories.h"
#include "HandicapFixture.h"
#include "marketviews/handicap/StockFiveBuySellWidget.h"
#include "widgets/table/CustomTableDelegate.h"
#include "widgets/table/CustomTableView.h"

namespace {

using handicaptest::Record;
using handicaptest::RunHandicapPosts;

// Never shown unless a test says so: the subject sends nothing of its own.
class OrderBook : public ::testing::Test {
 protected:
  // Goes past the quote subject straight to the model's observer method, then runs the posted
  // events so that the update has arrived before the caller looks.
  void Feed(const StockMarketItem& item) {
    book.Model()->OnUpdate(item);
    RunHandicapPosts();
  }
  QString Text(int row, int column) const {
    const FiveBuySellModel* m = book.Model();
    return m->data(m->index(row, column), Qt::DisplayRole).toString();
  }
  QString Colour(int row, int column) const {
    const FiveBuySellModel* m = book.Model();
    return m->data(m->index(row, column), Qt::ForegroundRole).value<QColor>().name();
  }
  QString Back(int row, int column) const {
    const FiveBuySellModel* m = book.Model();
    return m->data(m->index(row, column), Qt::BackgroundRole).value<QColor>().name();
  }
  QStringList Row(int row) const {
    QStringList texts;
    // Columns 0 to 3 are the ask side and 4 to 7 the bid side; each has label, price, volume and a
    // column without text.
    for (int c = 0; c < 8; ++c) texts << Text(row, c);
    return texts;
  }
  // Asks 10.01 to 10.05 and bids 10.00 down to 9.96, best first.
  static StockMarketItem Book(const std::wstring& symbol = L"sh600000") {
    StockMarketItem q = Record(symbol);
    // Halfway between 10.02 and 10.03, so no level equals the previous close and the asks fall on
    // both sides of it.
    q.preclose.Set(10.025);
    for (int i = 0; i < 5; ++i) {
      q.sell_prices[i].Set(static_cast<float>(10.01 + 0.01 * i));
      q.buy_prices[i].Set(static_cast<float>(10.00 - 0.01 * i));
      // A hand is 100 shares, so the asks read 1 to 5 hands and the bids 10 to 50.
      q.sell_volumes[i].Set(100u * (i + 1));
      q.buy_volumes[i].Set(1000u * (i + 1));
    }
    return q;
  }
  StockFiveBuySellWidget book{shell::DataServiceFactories(), false};
};

TEST_F(OrderBook, BeforeAnyQuoteOnlyTheLevelLabelsShow) {
  const QStringList asks{"卖五", "卖四", "卖三", "卖二", "卖一"};
  const QStringList bids{"买一", "买二", "买三", "买四", "买五"};
  for (int r = 0; r < 5; ++r)
    EXPECT_EQ(QStringList({asks[r], "-", "-", "-", bids[r], "-", "-", "-"}), Row(r)) << r;
  EXPECT_EQ(353, book.View()->width());
  // Five rows of 30 pixels.
  EXPECT_EQ(150, book.View()->height());
}

TEST_F(OrderBook, AsksRunFromTheFifthLevelDownAndBidsFromTheBest) {
  Feed(Book());
  // The sides run in opposite directions: row 0 joins ask index 4 with bid index 0, and row 4
  // joins ask index 0 with bid index 4.
  EXPECT_EQ(QStringList({"卖五", "10.05", "5", "", "买一", "10.00", "10", ""}), Row(0));
  EXPECT_EQ(QStringList({"卖一", "10.01", "1", "", "买五", "9.96", "50", ""}), Row(4));
  // Prices are coloured against the previous close of 10.025: 10.03 is above it and gets the rise
  // colour, 10.02 is below and gets the fall colour.
  const struct {
    int row;
    const char* text;
    const char* colour;
  } asks[] = {{0, "10.05", "#ff3758"}, {1, "10.04", "#ff3758"}, {2, "10.03", "#ff3758"},
              {3, "10.02", "#08f3b3"}, {4, "10.01", "#08f3b3"}};
  for (const auto& c : asks) {
    EXPECT_EQ(c.text, Text(c.row, 1));
    EXPECT_EQ(c.colour, Colour(c.row, 1)) << c.text;
  }
  EXPECT_EQ("#08f3b3", Colour(0, 5));
  // Volumes and labels keep a neutral colour whatever the price does.
  EXPECT_EQ("#8fa2ad", Colour(0, 2));
  EXPECT_EQ("#8fa2ad", Colour(0, 0));
  EXPECT_EQ(10.025, book.Model()->PreClose());
}

TEST_F(OrderBook, VolumesAreWholeHandsAndEmptyLevelsShowADash) {
  const struct {
    float price;
    std::uint32_t shares;
    const char* priceText;
    const char* volumeText;
  } cases[] = {{10.5f, 12345, "10.50", "123"}, {10.5f, 150, "10.50", "2"}, {0, 0, "-", "-"}, {10.5f, 49, "10.50", "0"}};
  // Hands are rounded, not cut: 12345 shares are 123.45 and show 123, 150 are 1.5 and show 2. The
  // 49 shares round to 0 but still show a digit, as the dash is for a level without price and
  // volume.
  for (const auto& c : cases) {
    StockMarketItem q = Book();
    // Ask index 4 and bid index 0 both land in row 0, so one row checks both sides.
    q.sell_prices[4].Set(c.price);
    q.sell_volumes[4].Set(c.shares);
    q.buy_prices[0].Set(c.price);
    q.buy_volumes[0].Set(c.shares);
    Feed(q);
    EXPECT_EQ(QStringList({"卖五", c.priceText, c.volumeText}), Row(0).mid(0, 3)) << c.shares;
    EXPECT_EQ(QStringList({"买一", c.priceText, c.volumeText}), Row(0).mid(4, 3)) << c.shares;
  }
}

TEST_F(OrderBook, ListsOfUnequalLengthNeverReadPastTheirEnds) {
  const struct {
    int askPrices, askVolumes, bidPrices, bidVolumes;
  } cases[] = {{5, 3, 5, 5}, {3, 5, 5, 5}, {5, 5, 2, 5}, {5, 5, 5, 1}, {0, 5, 5, 5}, {5, 0, 5, 0}};
  for (const auto& c : cases) {
    StockMarketItem q = Book();
    // Prices and volumes are separate lists, and the model has to check the length of each before
    // it reads a level.
    q.sell_prices.resize(c.askPrices);
    q.sell_volumes.resize(c.askVolumes);
    q.buy_prices.resize(c.bidPrices);
    q.buy_volumes.resize(c.bidVolumes);
    Feed(q);
    for (int r = 0; r < 5; ++r) {
      const QStringList row = Row(r);
      for (int col : {1, 2, 5, 6}) EXPECT_FALSE(row[col].isEmpty()) << r << "," << col;
      // The result is not compared; the call makes the model look up a price for its colour, which
      // must also cope with a short list.
      Colour(r, 1);
      Colour(r, 5);
    }
  }
  // Ask prices longer than ask volumes: the level of row 0 has no volume.
  StockMarketItem q = Book();
  q.sell_volumes.resize(3);
  Feed(q);
  // Row 0 asks for index 4 and the list now ends at index 2.
  EXPECT_EQ("-", Text(0, 2));
}

TEST_F(OrderBook, IndexAndPlateRecordsLeaveTheBook) {
  Feed(Book());
  const QStringList shown = Row(0);
  for (auto kind : {stock::kIndexSymbol, stock::kPlateSymbol, stock::kInvalidSymbol}) {
    StockMarketItem other = Book(L"sh000001");
    other.type = kind;
    // Would show as 1.00 in row 0 if the record were taken. The rest of the book is the same as
    // before, so this change is what makes the check tell.
    other.sell_prices[4].Set(1);
    Feed(other);
    EXPECT_EQ(shown, Row(0)) << kind;
  }
}

TEST_F(OrderBook, AKeyChangeShowsDashesUntilTheNextQuote) {
  // The key comes first, because the model takes records for its own symbol only.
  book.SetStock(L"sh600000");
  Feed(Book());
  ASSERT_EQ("10.05", Text(0, 1));
  book.SetStock(L"sh600004");  // the subject hands over the empty record of the new key
  RunHandicapPosts();
  for (int r = 0; r < 5; ++r)
    for (int c : {1, 2, 5, 6}) EXPECT_EQ("-", Text(r, c)) << r << "," << c;
  Feed(Book(L"sh600000"));  // a late answer for the old key
  // Replies can arrive after the user has moved on; without the comparison of symbols the old
  // stock's prices would appear under the new one.
  EXPECT_EQ("-", Text(0, 1));
  Feed(Book(L"sh600004"));
  EXPECT_EQ("10.05", Text(0, 1));
}

TEST_F(OrderBook, AClickMarksOneSideOfItsRow) {
  QAbstractItemView* view = book.View();
  const struct {
    // Columns 4 to 7 mark the bid half and 0 to 3 the ask half. The repeated {2, 1} shows that a
    // second click keeps the mark instead of switching it off.
    int row, column;
    int markedFrom;
  } clicks[] = {{2, 5, 4}, {2, 1, 0}, {2, 1, 0}, {3, 7, 4}};
  for (const auto& c : clicks) {
    // Emitting the view's signal stands in for the mouse, so the widget need not be on screen.
    emit view->clicked(book.Model()->index(c.row, c.column));
    for (int r = 0; r < 5; ++r)
      for (int col = 0; col < 8; ++col) {
        // Compared over all 40 cells, so a mark left behind by the click before would fail as
        // well.
        const bool marked = r == c.row && col >= c.markedFrom && col < c.markedFrom + 4;
        EXPECT_EQ(marked ? "#102848" : "#141617", Back(r, col)) << r << "," << col;
      }
  }
  Feed(Book());
  EXPECT_EQ("#102848", Back(3, 4)) << "the mark survives a new quote";
}

TEST_F(OrderBook, TheWidgetDrawsTheMarkAndThePriceColoursUnderTheSkin) {
  handicaptest::ApplySkin();
  // The font and the style sheet belong to the whole application; both are put back at the end so
  // that later tests do not inherit them.
  const QFont appFont = QApplication::font();
  QFont big = appFont;
  big.setPixelSize(14);  // the client's font
  QApplication::setFont(big);
  Feed(Book());
  QAbstractItemView* view = book.View();
  emit view->clicked(book.Model()->index(2, 5));
  book.resize(book.sizeHint());
  const QImage shot = view->grab().toImage();
  // Column 6 lies in the half marked by the click on column 5; the same column one row up is the
  // unmarked counterpart.
  const QRect marked = view->visualRect(book.Model()->index(2, 6));
  const QRect plain = view->visualRect(book.Model()->index(1, 6));
  // Two pixels in from the corner, to sample the background rather than a cell edge.
  EXPECT_EQ("#102848", QColor(shot.pixel(marked.topLeft() + QPoint(2, 2))).name());
  EXPECT_EQ("#141617", QColor(shot.pixel(plain.topLeft() + QPoint(2, 2))).name());
  // Some pixel of row 0's ask price carries the rise colour.
  const QRect rise = view->visualRect(book.Model()->index(0, 1));
  // Text edges are blended with the background, so the search goes on until one pixel has the pure
  // colour.
  bool red = false;
  for (int x = rise.left(); x <= rise.right() && !red; ++x)
    for (int y = rise.top(); y <= rise.bottom() && !red; ++y) red = QColor(shot.pixel(x, y)).name() == "#ff3758";
  EXPECT_TRUE(red);
  // The five rows fill the table exactly: the last is not cut off.
  const QRect last = view->visualRect(book.Model()->index(4, 0));
  EXPECT_EQ(30, last.height());
  // QRect::bottom() is the last row inside the rect, hence the + 1 to get the full height of 150.
  EXPECT_EQ(150, last.bottom() + 1);
  qApp->setStyleSheet(QString());
  QApplication::setFont(appFont);
}

TEST(OrderBookLifetime, ModelAndDelegateGoWithTheWidget) {
  auto book = std::make_unique<StockFiveBuySellWidget>(shell::DataServiceFactories(), false);
  // A Qt view does not take ownership of its model or delegate, so the widget has to see to both.
  // A QPointer turns null when its object is destroyed, which shows that it did.
  QPointer<FiveBuySellModel> model = book->Model();
  QPointer<QAbstractItemDelegate> delegate = book->View()->itemDelegate();
  ASSERT_TRUE(model);
  ASSERT_TRUE(qobject_cast<CustomLineDelegate*>(delegate.data()));
  book.reset();
  EXPECT_TRUE(model.isNull());
  EXPECT_TRUE(delegate.isNull());
}

}  // namespace
