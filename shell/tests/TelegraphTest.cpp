// The telegraph page, its day groups and rows, offscreen.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <map>
#include <new>
#include <set>

#include "ShellTestSupport.h"
#include "testsupport/LocalService.h"
#include "testsupport/Pixels.h"
#include "testsupport/QtWait.h"
#include "testsupport/ScopedSkin.h"
#include "base/Dispatcher.h"
#include "messages/CollectionMessages.h"
#include "shell/FrameWork.h"
#include "shell/PageSupport.h"
#include "shell/TelegraphRows.h"
#include "shell/TelegraphWidget.h"
#include "shell/TelegraphItems.h"
#include "testsupport/ShownRows.h"
#include "widgets/web/CWebLocalView.h"
#include "widgets/web/WebWidget.h"
#include "widgets/controls/CLabelBrowser.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/controls/RefreshLable.h"
#include "widgets/controls/SendPromptMessage.h"
#include "widgets/framework/FennimorUtil.h"

using namespace shelltest;

namespace {

// The rows `area` shows in its view of the flashes of `day`, top down.
std::vector<CTelegraphWidgetItem*> RowsOf(QScrollArea* area, const TelegraphWidgetDay* day) {
  std::vector<CTelegraphWidgetItem*> rows;
  for (CTelegraphWidgetItem* row : testsupport::RowsInView<CTelegraphWidgetItem>(area)) {
    if (row->GetTelegraphTime().date() == day->date) rows.push_back(row);
  }
  return rows;
}

std::vector<int> Ids(QScrollArea* area, const TelegraphWidgetDay* day) {
  std::vector<int> ids;
  for (CTelegraphWidgetItem* row : RowsOf(area, day)) ids.push_back(row->GetTelegraphId());
  return ids;
}

// The row `area` shows in its view for flash `id`, or null.
CTelegraphWidgetItem* ShownRow(QScrollArea* area, int id) {
  for (CTelegraphWidgetItem* row : testsupport::RowsInView<CTelegraphWidgetItem>(area)) {
    if (row->GetTelegraphId() == id) return row;
  }
  return nullptr;
}

QString TopState(const CTelegraphWidgetItem* row) { return row->Frame()->property("WidgetState").toString(); }

// A shown row's text is its whole document at the text's whole width:
// nothing narrows it (a scroll bar) and nothing of it is cut, and the row
// is as high as it says it is at its width.
void ExpectTextShowsItsWholeDocument(CTelegraphWidgetItem* row) {
  CLabelBrowser* text = row->Text();
  SCOPED_TRACE(row->GetTelegraphId());
  EXPECT_EQ(text->width(), text->viewport()->width());
  QTextDocument alone;
  alone.setDocumentMargin(text->document()->documentMargin());
  alone.setDefaultFont(text->document()->defaultFont());
  alone.setHtml(text->document()->toHtml());
  alone.setTextWidth(text->width());
  EXPECT_EQ(alone.size(), text->document()->size());
  EXPECT_EQ(text->height(), static_cast<int>(alone.size().height()));
  EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
}

class TelegraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    services.flashes = [this] { return &publisher; };
    services.collections = [this] { return &collection; };
  }
  void TearDown() override {
    page.reset();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<SendPromptMessage*>(w)) delete w;  // the web window stays the registry's
    }
  }
  CTelegraphWidget* MakePage() {
    page.reset(new CTelegraphWidget(services, nullptr));
    page->resize(800, 600);
    page->InitializePlugin();
    page->show();
    return page.get();
  }
  // Hands a record to the page as the publisher does and waits until shown.
  void Deliver(const ResponseTelegraphData& data) {
    page->OnUpdate(0, &data);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  void Added(std::list<TelegraphItem> items) {
    ResponseTelegraphData data;
    data.added = std::move(items);
    Deliver(data);
  }
  void Removed(std::list<unsigned long> ids) {
    ResponseTelegraphData data;
    data.removed = std::move(ids);
    Deliver(data);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The score the page asks earlier flashes below, as a wheel turned down
  // at its end asks them; the answer is an empty page.
  uint64_t AskedBelow() {
    const size_t asked = publisher.requests.size();
    QWheelEvent wheel(QPointF(10, 10), page->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.get(), &wheel);
    EXPECT_EQ(asked + 1, publisher.requests.size());
    if (publisher.requests.size() == asked) return ~0ull;
    publisher.AnswerEarlier({});
    EXPECT_TRUE(WaitGui([&] { return !page->IsLoading(); }));
    return publisher.requests.back();
  }
  std::vector<CTelegraphWidgetItem*> ShownRows() const { return testsupport::RowsInView<CTelegraphWidgetItem>(Area()); }
  int Shown() const {
    int n = 0;
    for (int i = 0; i < page->DayCount(); ++i) n += page->DayAt(i)->count;
    return n;
  }
  QScrollArea* Area() const { return page->ScrollArea(); }

  FakePublisher publisher;
  shell::Services services = shell::FactoryServices();
  FakeCollection collection;
  std::unique_ptr<CTelegraphWidget> page;
};

}  // namespace

TEST(TelegraphHeader, ShowsDateAndWeekdayAndIgnoresAnInvalidDate) {
  CTelegraphSeparateItem header(nullptr, 0);
  header.SetDate(QDate(2017, 6, 5));
  EXPECT_EQ(QString::fromUtf8("2017年06月05日 星期一"), header.findChild<QLabel*>("CTelegraphSeparateItem_DateLabel")->text());
  header.SetDate(QDate());
  EXPECT_EQ(QDate(2017, 6, 5), header.GetDate());
  EXPECT_EQ(30, header.height() > 0 ? header.maximumHeight() : 0);
  EXPECT_FALSE(header.findChild<QLabel*>("CTelegraphSeparateItem_TitleLabel")->isVisibleTo(&header));
  EXPECT_NE(nullptr, header.findChild<QLabel*>("CTelegraphSeparateItem_SpaingLabel"));

  CTelegraphSeparateItem fixed(nullptr, 1);
  EXPECT_EQ(QString::fromUtf8("Quorvane快讯"), fixed.findChild<QLabel*>("CTelegraphSeparateItem_TitleLabel")->text());
  EXPECT_EQ(QString::fromUtf8("10秒自动刷新"), fixed.findChild<QLabel*>("CTelegraphSeparateItem_FrushTitle")->text());
  EXPECT_TRUE(fixed.findChild<QLabel*>("CTelegraphSeparateItem_TitleLabel")->isVisibleTo(&fixed));
  EXPECT_EQ(nullptr, fixed.findChild<QLabel*>("CTelegraphSeparateItem_SpaingLabel"));
}

TEST_F(TelegraphTest, NewestFirstEqualTimesInArrivalOrderAndTopLines) {
  MakePage();
  const uint64_t nine = China(2026, 12, 16, 9, 0);
  Added({Flash(1, nine)});
  ASSERT_EQ(1u, ShownRows().size());
  EXPECT_EQ("top", TopState(ShownRows()[0]));
  Added({Flash(2, nine + 60)});
  Added({Flash(3, nine - 60)});
  Added({Flash(4, nine)});
  EXPECT_EQ((std::vector<int>{2, 1, 4, 3}), Ids(Area(), page->DayAt(0)));
  // The newest has no line above it, every other one has.
  std::vector<CTelegraphWidgetItem*> rows = ShownRows();
  ASSERT_EQ(4u, rows.size());
  EXPECT_EQ("top", TopState(rows[0]));
  for (int i = 1; i < 4; ++i) EXPECT_EQ("notop", TopState(rows[i])) << i;
  EXPECT_EQ(nine - 60, AskedBelow());

  // Removing the first: the next loses its line.
  Removed({2});
  EXPECT_EQ("top", TopState(ShownRows().at(0)));
  // Removing the oldest moves the earliest time to the new oldest.
  Removed({3});
  EXPECT_EQ(nine, AskedBelow());
  Removed({99});
  EXPECT_EQ((std::vector<int>{1, 4}), Ids(Area(), page->DayAt(0)));
  // The day goes with its last flash, not before.
  Removed({1});
  EXPECT_EQ(1, page->DayCount());
  Removed({4});
  EXPECT_EQ(0, page->DayCount());
  EXPECT_EQ(0u, AskedBelow());
}

TEST_F(TelegraphTest, SameIdAndTimeIsShownOnceWithItsLogLine) {
  OpenLog();
  MakePage();
  const uint64_t t = China(2026, 12, 16, 10, 0);
  Added({Flash(7, t)});
  Added({Flash(7, t)});
  ASSERT_EQ(1, page->DayCount());
  EXPECT_EQ(1, page->DayAt(0)->count);
  EXPECT_TRUE(LogHas(L"新增电报条目ID：7时，该条目已存在"));
  CloseLog();
}

TEST_F(TelegraphTest, RowShowsTimeTextCountsAndColours) {
  MakePage();
  TelegraphItem item = Flash(5, China(2026, 12, 16, 9, 7), L"<b>x</b><a href='http://127.0.0.1/u'>y</a>");
  item.reading_num = 12345;
  item.comment_num = 7;
  item.bold = true;
  Added({item});
  ASSERT_EQ(1u, ShownRows().size());
  CTelegraphWidgetItem* row = ShownRows()[0];
  EXPECT_EQ("09:07", row->TimeLabel()->text());
  EXPECT_EQ("12345", row->ReadNumber()->text());
  EXPECT_EQ("7", row->CommentNumber()->text());
  EXPECT_TRUE(row->Text()->property("fontColor").toBool());
  // The bold tags show as text; the web link stays a link.
  QTextDocument* doc = row->Text()->document();
  EXPECT_EQ("<b>x</b>y", doc->toPlainText().trimmed());
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);  // the format of the last character, "y"
  EXPECT_TRUE(cursor.charFormat().isAnchor());
  EXPECT_EQ("http://127.0.0.1/u", cursor.charFormat().anchorHref());

  item.bold = false;
  row->SetTelegraphData(item, item.sort_score);
  EXPECT_FALSE(row->Text()->property("fontColor").toBool());
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  QApplication::sendEvent(row, &enter);
  EXPECT_NE(-1, row->Text()->styleSheet().indexOf("#ff9a00"));
  QApplication::sendEvent(row, &leave);
  EXPECT_NE(-1, row->Text()->styleSheet().indexOf("#ffcc33"));
}

// The row's and the headers' labels paint from text laid out once: under
// the client's skin each paints as a plain QLabel of its name, text, place
// and alignment does, pixel for pixel (colours and fonts from the skin,
// alignments to the right and centre, the header's padding).
TEST_F(TelegraphTest, RowAndHeaderLabelsPaintAsPlainLabels) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  MakePage();
  TelegraphItem item = Flash(5, China(2026, 12, 16, 9, 7));
  item.reading_num = 12345;
  item.comment_num = 7;
  Added({item, Flash(6, China(2026, 12, 15, 9, 0))});
  CTelegraphWidgetItem* row = nullptr;
  CTelegraphSeparateItem* dayHeader = nullptr;
  ASSERT_TRUE(WaitGui([&] {
    row = ShownRow(Area(), 5);
    dayHeader = page->DayAt(1)->header;
    return row && row->isVisible() && dayHeader && dayHeader->isVisible();
  }));
  const struct {
    QWidget* holder;
    const char* name;
  } cases[] = {{row, "TelegraphTime"},
               {row, "TelegraphReadLabel"},
               {row, "TelegraphReadNumber"},
               {row, "TelegraphCollectionLabel"},
               {row, "TelegraphCommentNumber"},
               {dayHeader, "CTelegraphSeparateItem_DateLabel"},
               {page->FixedHeader(), "CTelegraphSeparateItem_DateLabel"},
               {page->FixedHeader(), "CTelegraphSeparateItem_TitleLabel"},
               {page->FixedHeader(), "CTelegraphSeparateItem_FrushTitle"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QLabel* label = c.holder->findChild<QLabel*>(c.name);
    ASSERT_TRUE(label);
    ASSERT_FALSE(label->text().isEmpty());
    QLabel twin(label->parentWidget());
    twin.setObjectName(label->objectName());
    twin.setProperty("fontColor", label->property("fontColor"));
    twin.setText(label->text());
    twin.setAlignment(label->alignment());
    twin.setGeometry(label->geometry());
    twin.ensurePolished();
    // After the skin's padding set its frame's width.
    twin.setContentsMargins(label->contentsMargins());
    EXPECT_EQ(label->font(), twin.font());
    const QImage painted = label->grab().toImage();
    EXPECT_EQ(twin.grab().toImage(), painted);
  }
}

// Whatever the width, and however a flash's text grew or shrank while its
// row was shown, the row's text shows its whole document.
TEST_F(TelegraphTest, ARowsTextShowsItsWholeDocumentAtItsWholeWidth) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  MakePage();
  const uint64_t morning = China(2026, 12, 16, 9, 0);
  const std::wstring texts[] = {L"x", std::wstring(70, L'\u5feb'), std::wstring(200, L'\u5feb'),
                                L"word word word word word word word word word word word word word word word"};
  std::list<TelegraphItem> shown;
  for (int i = 0; i < 4; ++i) shown.push_back(Flash(1 + i, morning - i * 60, texts[i]));
  Added(shown);
  const struct {
    int width;
    int shift;  // each flash takes the text of the flash `shift` below it
  } cases[] = {{800, 0}, {613, 1}, {420, 2}, {613, 3}, {1000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    page->resize(c.width, 600);
    ResponseTelegraphData changed;
    for (int i = 0; i < 4; ++i) changed.modified.push_back(Flash(1 + i, morning - i * 60, texts[(i + c.shift) % 4]));
    Deliver(changed);
    const TelegraphWidgetDay* day = page->DayAt(0);
    ASSERT_EQ(4, day->count);
    ASSERT_TRUE(WaitGui([&] {
      const std::vector<CTelegraphWidgetItem*> rows = RowsOf(Area(), day);
      return rows.size() == 4u &&
             std::all_of(rows.begin(), rows.end(), [](CTelegraphWidgetItem* row) { return row->isVisible(); });
    }));
    for (CTelegraphWidgetItem* row : RowsOf(Area(), day)) ExpectTextShowsItsWholeDocument(row);
  }
}

// Rows made for earlier flashes, some while hidden ahead of the view, fit
// their texts at the page's width: a hidden text's view has no width yet,
// and laid out at its default one, each was two lines of empty space tall.
TEST_F(TelegraphTest, RowsOfEarlierFlashesFitTheirTexts) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  MakePage();
  const uint64_t evening = China(2026, 12, 16, 22, 0);
  std::list<TelegraphItem> newest, earlier;
  for (int i = 0; i < 200; ++i) {
    (i < 15 ? newest : earlier).push_back(Flash(1000 + i, evening - i * 60, L"\u3010\u7535\u62a5\u3011 700047"));
  }
  Added(newest);
  page->resize(1600, 900);
  QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
  ASSERT_TRUE(WaitGui([&] {
    bar->setValue(bar->maximum());
    return !publisher.requests.empty();
  }));
  publisher.AnswerEarlier(earlier);
  auto shownEarlier = [&] {
    std::vector<CTelegraphWidgetItem*> rows;
    for (auto* row : page->findChildren<CTelegraphWidgetItem*>()) {
      if (row->isVisible() && row->GetTelegraphId() >= 1015) rows.push_back(row);
    }
    return rows;
  };
  ASSERT_TRUE(WaitGui([&] {
    bar->setValue(bar->value() + 300);
    return shownEarlier().size() >= 5;
  }));
  const std::vector<CTelegraphWidgetItem*> rows = shownEarlier();
  ASSERT_GE(rows.size(), 5u);
  for (CTelegraphWidgetItem* row : rows) ExpectTextShowsItsWholeDocument(row);
}

// A link in a flash takes the skin's link colour on the dark row, not rich
// text's pure blue.
TEST_F(TelegraphTest, LinksTakeTheSkinsLinkColour) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  MakePage();
  Added({Flash(5, China(2026, 12, 16, 9, 7), L"详情见 <a href=\"http://127.0.0.1/x\">公告原文</a>")});
  CTelegraphWidgetItem* row = nullptr;
  ASSERT_TRUE(WaitGui([&] { return (row = ShownRow(Area(), 5)) != nullptr; }));
  const QImage image = row->grab().toImage();
  EXPECT_GT(testsupport::CountColour(image, QColor("#1d6ff2")), 0);
  EXPECT_EQ(testsupport::CountColour(image, QColor("#0000ff")), 0);
}

TEST_F(TelegraphTest, CollectSucceedsRefusedKeepsStateAndUncollects) {
  MakePage();
  Added({Flash(8, China(2026, 12, 16, 9, 0))});
  ASSERT_EQ(1u, ShownRows().size());
  CTelegraphWidgetItem* row = ShownRows()[0];
  EXPECT_EQ(QString::fromUtf8("收藏"), row->CollectLabel()->text());

  row->CollectButton()->click();
  ASSERT_EQ(1u, collection.calls.size());
  EXPECT_EQ("add 8", collection.calls[0]);
  collection.Answer(40001);
  QWidget* prompt = nullptr;
  ASSERT_TRUE(WaitGui([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<SendPromptMessage*>(w) && w->isVisible()) prompt = w;
    }
    return prompt != nullptr;
  }));
  EXPECT_TRUE(prompt->findChildren<QLabel*>().size() > 0);
  bool saysFailed = false;
  for (QLabel* label : prompt->findChildren<QLabel*>()) saysFailed |= label->text() == QString::fromUtf8("收藏失败");
  EXPECT_TRUE(saysFailed);
  EXPECT_FALSE(row->IsCollected());
  EXPECT_EQ(QString::fromUtf8("收藏"), row->CollectLabel()->text());
  EXPECT_NE(-1, row->CollectButton()->styleSheet().indexOf("CollectionNo.png"));

  row->CollectButton()->click();
  collection.Answer(0);
  ASSERT_TRUE(WaitGui([&] { return row->IsCollected(); }));
  EXPECT_EQ(QString::fromUtf8("已收藏"), row->CollectLabel()->text());
  EXPECT_NE(-1, row->CollectButton()->styleSheet().indexOf("Collection.png"));

  // A second click removes the collection.
  emit row->CollectLabel()->ClickLabel();
  EXPECT_EQ("remove 8", collection.calls.back());
  collection.Answer(0);
  ASSERT_TRUE(WaitGui([&] { return !row->IsCollected(); }));
  EXPECT_EQ(QString::fromUtf8("收藏"), row->CollectLabel()->text());
}

// A row deleted before its answer and another row made at its address (the
// day rebuilt): the answer was about the old row's flash, not the new one's.
TEST_F(TelegraphTest, AnAnswerForADeletedRowNeverReachesARowMadeAtItsAddress) {
  struct Case {
    const char* name;
    bool collected;  // both rows', before the click
    const char* call;
  };
  const Case cases[] = {{"collect", false, "add 8"}, {"remove", true, "remove 8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alignas(CTelegraphWidgetItem) unsigned char storage[sizeof(CTelegraphWidgetItem)];
    auto make = [&](int id) {
      auto* row = new (storage) CTelegraphWidgetItem(services, nullptr);
      TelegraphItem item = Flash(id, China(2026, 12, 16, 9, 0));
      item.collection = c.collected;
      row->SetTelegraphData(item, item.sort_score);
      return row;
    };
    CTelegraphWidgetItem* asker = make(8);
    asker->CollectButton()->click();
    ASSERT_EQ(c.call, collection.calls.back());
    asker->~CTelegraphWidgetItem();
    CTelegraphWidgetItem* row = make(9);
    ASSERT_EQ(static_cast<void*>(asker), static_cast<void*>(row));
    collection.Answer(0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.collected, row->IsCollected());
    EXPECT_EQ(QString::fromUtf8(c.collected ? "已收藏" : "收藏"), row->CollectLabel()->text());
    row->~CTelegraphWidgetItem();
  }
}

// A row given back and re-filled with another flash before the answer to
// its click: the answer was about the old flash, not the one shown now, and
// that flash's record takes it.
TEST_F(TelegraphTest, AnAnswerForARefilledRowLeavesTheNewFlashAlone) {
  struct Case {
    const char* name;
    bool collected;  // both flashes', before the click
    const char* call;
  };
  const Case cases[] = {{"collect", false, "add 8"}, {"remove", true, "remove 8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakePage();
    // Flash 8 the newest of many: once the page has made the rows it keeps,
    // a scroll to the oldest gives the farthest row's widget to a row coming
    // into view.
    std::list<TelegraphItem> many;
    for (int i = 0; i < 400; ++i) {
      TelegraphItem item = Flash(8 + i, China(2026, 12, 16, 23, 0) - i * 60);
      item.collection = c.collected;
      many.push_back(item);
    }
    Added(many);
    CTelegraphWidgetItem* asker = ShownRow(Area(), 8);
    ASSERT_NE(asker, nullptr);
    asker->CollectButton()->click();
    ASSERT_EQ(c.call, collection.calls.back());
    ASSERT_TRUE(WaitGui([&] { return page->findChildren<CTelegraphWidgetItem*>().size() >= 120; }));
    QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
    ASSERT_TRUE(WaitGui([&] {
      bar->setValue(bar->maximum());
      return asker->GetTelegraphId() != 8;
    }));
    collection.Answer(0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.collected, asker->IsCollected());
    EXPECT_EQ(QString::fromUtf8(c.collected ? "已收藏" : "收藏"), asker->CollectLabel()->text());
    // The flash asked about keeps the outcome for when it is shown again.
    bar->setValue(0);
    CTelegraphWidgetItem* again = nullptr;
    ASSERT_TRUE(WaitGui([&] { return (again = ShownRow(Area(), 8)) != nullptr; }));
    EXPECT_EQ(!c.collected, again->IsCollected());
    EXPECT_EQ(QString::fromUtf8(c.collected ? "收藏" : "已收藏"), again->CollectLabel()->text());
  }
}

// A row widget re-filled for another flash shows that flash's text, also
// when it shows one flash again or one of the same text (its laid-out text
// is kept then), and a changed text of the same flash.
TEST_F(TelegraphTest, ARefilledRowShowsOnlyItsNewFlashsText) {
  CTelegraphWidgetItem row(services, nullptr);
  const uint64_t t = China(2026, 12, 16, 9, 0);
  struct Step {
    int id;
    const wchar_t* text;
  };
  const Step steps[] = {{1, L"first"}, {2, L"second"}, {1, L"first"}, {3, L"first"}, {3, L"third, changed"},
                        {4, L"<a href='http://127.0.0.1/x'>link</a>"}, {5, L"plain"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.id);
    row.SetTelegraphData(Flash(step.id, t, step.text), t);
    QTextDocument plain;
    plain.setHtml(FennimorUtil::TranslationContent(QString::fromWCharArray(step.text)));
    EXPECT_EQ(plain.toPlainText(), row.Text()->toPlainText().trimmed());
    EXPECT_EQ(step.id, row.GetTelegraphId());
  }
}

// The days' headers are rows of the page's column: every day but the first
// has its header's row just above its first flash, showing its date, as
// days come (before, between and after the others) and go (the first, a
// middle one, the last).
TEST_F(TelegraphTest, DayHeadersAreRowsAboveTheirDaysAsDaysComeAndGo) {
  MakePage();
  struct Step {
    const char* name;
    std::list<TelegraphItem> added;
    std::list<unsigned long> removed;
    std::vector<QDate> days;
  };
  const QDate d14(2026, 12, 14), d15(2026, 12, 15), d16(2026, 12, 16), d17(2026, 12, 17);
  const std::vector<Step> steps = {
      {"one day", {Flash(1, China(2026, 12, 15, 9, 0)), Flash(2, China(2026, 12, 15, 8, 0))}, {}, {d15}},
      {"a newer day first", {Flash(3, China(2026, 12, 17, 9, 0))}, {}, {d17, d15}},
      {"a day between", {Flash(4, China(2026, 12, 16, 9, 0))}, {}, {d17, d16, d15}},
      {"an older day last", {Flash(5, China(2026, 12, 14, 9, 0))}, {}, {d17, d16, d15, d14}},
      {"the middle day goes", {}, {4}, {d17, d15, d14}},
      {"the first day goes", {}, {3}, {d15, d14}},
      {"the last day goes", {}, {5}, {d15}},
      {"one of the day's flashes goes", {}, {1}, {d15}},
  };
  QWidget* content = page->ScrollArea()->widget();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ResponseTelegraphData data;
    data.added = step.added;
    data.removed = step.removed;
    Deliver(data);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(static_cast<int>(step.days.size()), page->DayCount());
    int headersShown = 0;
    for (auto* header : content->findChildren<CTelegraphSeparateItem*>()) headersShown += header->isVisible() ? 1 : 0;
    EXPECT_EQ(page->DayCount() - 1, headersShown);
    for (int i = 0; i < page->DayCount(); ++i) {
      const TelegraphWidgetDay* day = page->DayAt(i);
      EXPECT_EQ(step.days[i], day->date) << i;
      const std::vector<CTelegraphWidgetItem*> rows = RowsOf(Area(), day);
      ASSERT_EQ(static_cast<size_t>(day->count), rows.size()) << i;
      const QRect first = rows.front()->geometry();
      CTelegraphSeparateItem* header = day->header;
      if (i == 0) {
        // The fixed header stands in for the first day's.
        EXPECT_TRUE(!header || !header->isVisible()) << i;
        EXPECT_EQ(0, first.top());
        continue;
      }
      ASSERT_TRUE(header && header->isVisible()) << i;
      EXPECT_EQ(content, header->parentWidget()) << i;
      EXPECT_EQ(header->geometry().bottom() + 1, first.top()) << i;
      EXPECT_EQ(30, header->height()) << i;
      EXPECT_EQ(step.days[i], header->GetDate()) << i;
      // Right under the last flash of the day before.
      const QRect above = RowsOf(Area(), page->DayAt(i - 1)).back()->geometry();
      EXPECT_EQ(above.bottom() + 1, header->y()) << i;
    }
  }
}

TEST_F(TelegraphTest, CommentsOpenTheFlashPageWithItsTime) {
  testsupport::LocalService service;
  ASSERT_TRUE(service.Running());
  // The article window shows only the service's own pages.
  std::vector<std::pair<const char*, std::string>> hosts;
  for (const char* name : {"QUORVANE_API_HOST", "QUORVANE_TEST_API_HOST", "QUORVANE_STATIC_HOST",
                           "QUORVANE_QUERY_HOST", "QUORVANE_HOME_HOST"}) {
    hosts.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
  }
  service.ApplyToEnvironment();
  struct Restore {
    std::vector<std::pair<const char*, std::string>>& hosts;
    ~Restore() {
      for (const auto& host : hosts) {
        if (host.second.empty()) {
          unsetenv(host.first);
        } else {
          setenv(host.first, host.second.c_str(), 1);
        }
      }
    }
  } restore{hosts};
  MakePage();
  TelegraphItem item = Flash(10, China(2026, 12, 16, 9, 5));
  const QString address = QString::fromStdString(service.BaseUrl() + "/echo?flash=10");
  item.showurl = address.toStdWString();
  Added({item});
  ASSERT_EQ(1u, ShownRows().size());
  emit ShownRows()[0]->CommentNumber()->ClickLabel();
  CWebLocalView* view = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* v = qobject_cast<CWebLocalView*>(w)) view = v;
  }
  ASSERT_NE(nullptr, view);
  EXPECT_TRUE(view->isVisible());
  WebWidget* web = view->findChild<WebWidget*>();
  ASSERT_NE(nullptr, web);
  EXPECT_TRUE(WaitGui([&] { return web->Url().startsWith(address); })) << web->Url().toStdString();
  bool timeShown = false;
  for (QLabel* label : view->findChildren<QLabel*>()) timeShown |= label->text() == "2026-12-16  09:05";
  EXPECT_TRUE(timeShown);
}

TEST_F(TelegraphTest, TwoDaysInTwoGroupsNewestFirst) {
  MakePage();
  ASSERT_EQ(1u, publisher.subscribers.size());
  const uint64_t d15 = China(2026, 12, 15, 23, 59), d16 = China(2026, 12, 16, 0, 1), d14 = China(2026, 12, 14, 8, 0);
  Added({Flash(1, d15), Flash(2, d16)});
  ASSERT_EQ(2, page->DayCount());
  EXPECT_EQ(QDate(2026, 12, 16), page->DayAt(0)->date);
  EXPECT_EQ(QDate(2026, 12, 15), page->DayAt(1)->date);
  // A day older than all goes last; one between goes between.
  Added({Flash(3, d14)});
  Added({Flash(4, China(2026, 12, 15, 9, 0))});
  ASSERT_EQ(3, page->DayCount());
  EXPECT_EQ(QDate(2026, 12, 14), page->DayAt(2)->date);
  EXPECT_EQ((std::vector<int>{1, 4}), Ids(Area(), page->DayAt(1)));
  EXPECT_EQ(d14, AskedBelow());
  // The fixed header shows the first day while the list is at the top.
  page->repaint();
  EXPECT_EQ(QDate(2026, 12, 16), page->FixedHeader()->GetDate());
  CTelegraphSeparateItem* firstHeader = page->DayAt(0)->header;
  EXPECT_TRUE(!firstHeader || !firstHeader->isVisibleTo(page.get()));
}

TEST_F(TelegraphTest, FlashThatReturnsWithAnotherTimeMovesAndRemovalLeavesNoCopy) {
  MakePage();
  Added({Flash(1, China(2026, 12, 16, 9, 0)), Flash(2, China(2026, 12, 16, 8, 0))});
  Added({Flash(2, China(2026, 12, 16, 10, 0))});
  EXPECT_EQ(2, Shown());
  EXPECT_EQ((std::vector<int>{2, 1}), Ids(Area(), page->DayAt(0)));
  // Moved to another day.
  Added({Flash(1, China(2026, 12, 15, 9, 0))});
  EXPECT_EQ(2, Shown());
  ASSERT_EQ(2, page->DayCount());
  ResponseTelegraphData removal;
  removal.removed = {1, 2};
  Deliver(removal);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(0, page->DayCount());
  EXPECT_EQ(0u, AskedBelow());
}

TEST_F(TelegraphTest, RemovalsModificationsCountsAndCollectionMessages) {
  MakePage();
  const uint64_t a = China(2026, 12, 16, 9, 0), b = China(2026, 12, 15, 9, 0), c = China(2026, 12, 15, 8, 0);
  Added({Flash(1, a), Flash(2, b), Flash(3, c)});
  // Removing the oldest moves the earliest sort score to the new oldest.
  ResponseTelegraphData data;
  data.removed = {3};
  Deliver(data);
  EXPECT_EQ(b, AskedBelow());
  // Its group disappears with the last flash of the day: the earliest moves to the day before.
  data.removed = {2};
  Deliver(data);
  EXPECT_EQ(1, page->DayCount());
  EXPECT_EQ(a, AskedBelow());

  // A modified flash keeps its place even with another time.
  Added({Flash(4, a - 60)});
  ResponseTelegraphData mod;
  TelegraphItem changed = Flash(4, a + 3600, L"changed");
  mod.modified = {changed};
  Deliver(mod);
  EXPECT_EQ((std::vector<int>{1, 4}), Ids(Area(), page->DayAt(0)));
  EXPECT_EQ("changed", ShownRow(Area(), 4)->Text()->toPlainText().trimmed());

  CountInfoMap counts;
  counts[4] = CountInfo{321, 9};
  counts[99] = CountInfo{1, 1};
  page->OnUpdateCountInfo(counts);
  ASSERT_TRUE(WaitGui([&] { return ShownRow(Area(), 4)->ReadNumber()->text() == "321"; }));
  EXPECT_EQ("9", ShownRow(Area(), 4)->CommentNumber()->text());

  CollectionStatusUpdateMsg collected(1, 1), unknown(77, 1);
  base::DispatcherInstance().onMessage(&unknown);
  base::DispatcherInstance().onMessage(&collected);
  EXPECT_TRUE(ShownRow(Area(), 1)->IsCollected());
  EXPECT_FALSE(ShownRow(Area(), 4)->IsCollected());
}

TEST_F(TelegraphTest, ScrollingNearTheEndAsksForEarlierFlashesOnceUntilAnswered) {
  MakePage();
  std::list<TelegraphItem> many;
  for (int i = 0; i < 40; ++i) many.push_back(Flash(100 + i, China(2026, 12, 16, 9, 0) - i * 60));
  Added(many);
  QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
  ASSERT_TRUE(WaitGui([&] { return bar->isVisible() && bar->maximum() > 10; }));
  bar->setValue(bar->maximum() - 6);
  EXPECT_TRUE(publisher.requests.empty());
  bar->setValue(bar->maximum() - 5);
  ASSERT_EQ(1u, publisher.requests.size());
  EXPECT_EQ(China(2026, 12, 16, 9, 0) - 39 * 60, publisher.requests[0]);
  bar->setValue(bar->maximum());
  bar->setValue(bar->maximum() - 1);
  EXPECT_EQ(1u, publisher.requests.size());
  publisher.AnswerEarlier({Flash(500, China(2026, 12, 15, 9, 0))});
  ASSERT_TRUE(WaitGui([&] { return !page->IsLoading(); }));
  EXPECT_EQ(2, page->DayCount());
  bar->setValue(bar->maximum());
  EXPECT_EQ(2u, publisher.requests.size());
}

TEST_F(TelegraphTest, RowsAreMadeNearTheViewAndTileWithoutGaps) {
  MakePage();
  const uint64_t evening = China(2026, 12, 16, 22, 0);
  std::list<TelegraphItem> many;
  for (int i = 0; i < 300; ++i) many.push_back(Flash(1000 + i, evening - i * 60));
  Added(many);
  const TelegraphWidgetDay* day = page->DayAt(0);
  auto made = [&] { return page->findChildren<CTelegraphWidgetItem*>().size(); };
  ASSERT_TRUE(WaitGui([&] { return made() > 0; }));
  // A screen or so around the view, not the whole day.
  EXPECT_LT(made(), 60);
  EXPECT_EQ(300, day->count);
  // Rows lie one under the other, the top row's line hidden.
  const std::vector<CTelegraphWidgetItem*> top = RowsOf(Area(), day);
  ASSERT_GE(top.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    const QRect upper = top[i]->geometry(), lower = top[i + 1]->geometry();
    EXPECT_EQ(upper.bottom() + 1, lower.top()) << i;
    EXPECT_EQ(upper.width(), lower.width());
  }
  EXPECT_EQ("top", TopState(top[0]));
  EXPECT_EQ("notop", TopState(top[1]));

  // Scrolling to the end makes the oldest rows, in view and measured.
  QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
  auto oldestShown = [&] {
    for (auto* row : page->findChildren<CTelegraphWidgetItem*>()) {
      if (row->GetTelegraphId() == 1299 && row->isVisible()) return row;
    }
    return static_cast<CTelegraphWidgetItem*>(nullptr);
  };
  ASSERT_TRUE(WaitGui([&] {
    bar->setValue(bar->maximum());
    CTelegraphWidgetItem* row = oldestShown();
    if (!row) return false;
    const QRect inView(row->mapTo(page->ScrollArea()->viewport(), QPoint(0, 0)), row->size());
    return page->ScrollArea()->viewport()->rect().contains(inView);
  }));
  EXPECT_LT(made(), 300);
  EXPECT_EQ(1u, publisher.requests.size());
}

// Every row in view carries its whole read/collect/comment bar below its
// text, however the page got its width and however far it was scrolled.
TEST_F(TelegraphTest, EveryRowInViewShowsItsBarWhileScrollingAndResizing) {
  page.reset(new CTelegraphWidget(services, nullptr));
  page->InitializePlugin();
  const uint64_t evening = China(2026, 12, 16, 22, 0);
  std::list<TelegraphItem> many;
  for (int i = 0; i < 200; ++i) {
    // Texts of one to several lines, so rows differ from their estimates.
    std::wstring text(static_cast<size_t>(10 + (i * 37) % 160), L'\u5feb');
    many.push_back(Flash(1000 + i, evening - i * 60, text));
  }
  // Filled before it is shown and at another width than it ends with.
  page->resize(500, 400);
  Added(many);
  page->show();
  page->resize(900, 700);
  QScrollArea* area = page->ScrollArea();
  QWidget* viewport = area->viewport();
  auto badRows = [&] {
    QStringList bad;
    for (auto* row : page->findChildren<CTelegraphWidgetItem*>()) {
      if (!row->isVisible()) continue;
      const QRect inView(row->mapTo(viewport, QPoint(0, 0)), row->size());
      if (!inView.intersects(viewport->rect())) continue;
      QWidget* bar = row->CommentNumber();
      const int barBottom = bar->mapTo(row, QPoint(0, bar->height())).y();
      const int textBottom = row->Text()->mapTo(row, QPoint(0, row->Text()->height())).y();
      const int barTop = bar->mapTo(row, QPoint(0, 0)).y();
      if (!bar->isVisible() || bar->height() <= 0 || barBottom > row->height() || textBottom > barTop ||
          row->height() < row->sizeHint().height())
        bad << QString::number(row->GetTelegraphId());
    }
    return bad;
  };
  QScrollBar* scroll = area->verticalScrollBar();
  for (int width : {900, 640}) {
    page->resize(width, 700);
    scroll->setValue(0);
    int steps = 0;
    for (;;) {
      QStringList bad;
      EXPECT_TRUE(WaitGui([&] {
        bad = badRows();
        return bad.isEmpty();
      })) << "width " << width << " at " << scroll->value() << ": " << bad.join(',').toStdString();
      if (scroll->value() >= scroll->maximum() || ++steps > 400) break;
      scroll->setValue(scroll->value() + viewport->height() / 2);
    }
  }
}

// Scrolling a long page keeps a bounded set of row widgets: rows far from
// the view are re-filled for the rows coming into it, and each shows only
// its own flash: text, time, counts, colour (also one left from a hover),
// collect state (also one clicked before it went away) and top line.
TEST_F(TelegraphTest, RowsRefilledWhileScrollingShowOnlyTheirOwnFlash) {
  MakePage();
  const uint64_t early = China(2026, 12, 16, 3, 0);  // back past midnight: two days
  std::map<int, TelegraphItem> flashes;
  std::set<int> dayTops;
  std::list<TelegraphItem> many;
  for (int i = 0; i < 400; ++i) {
    TelegraphItem item = Flash(1000 + i, early - i * 60, L"flash " + std::to_wstring(1000 + i));
    item.reading_num = 5000 + i;
    item.comment_num = i % 50;
    item.bold = i % 7 == 0;
    item.collection = i % 5 == 0;
    if (i == 0 || FennimorUtil::FlashTime(item.sort_score).date() != FennimorUtil::FlashTime(many.back().sort_score).date())
      dayTops.insert(item.id);
    flashes[item.id] = item;
    many.push_back(item);
  }
  Added(many);
  ASSERT_EQ(2, page->DayCount());
  ASSERT_EQ(2u, dayTops.size());

  // Flash 1000 (red) is hovered and never left; flash 1001 is collected.
  CTelegraphWidgetItem* first = ShownRow(Area(), 1000);
  ASSERT_NE(first, nullptr);
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(first, &enter);
  ASSERT_NE(-1, first->Text()->styleSheet().indexOf("#ff9a00"));
  CTelegraphWidgetItem* second = ShownRow(Area(), 1001);
  ASSERT_NE(second, nullptr);
  second->CollectButton()->click();
  collection.Answer(0);
  ASSERT_TRUE(WaitGui([&] { return second->IsCollected(); }));
  flashes[1001].collection = true;

  QWidget* viewport = page->ScrollArea()->viewport();
  auto wrongRows = [&] {
    QStringList wrong;
    int inView = 0;
    for (auto* row : page->findChildren<CTelegraphWidgetItem*>()) {
      if (!row->isVisible()) continue;
      if (!QRect(row->mapTo(viewport, QPoint(0, 0)), row->size()).intersects(viewport->rect())) continue;
      ++inView;
      const TelegraphItem& flash = flashes[row->GetTelegraphId()];
      const bool red = flash.bold;
      const QString sheet = row->Text()->styleSheet();
      // Each part that shows another flash's, by name.
      QStringList parts;
      if (row->Text()->toPlainText().trimmed() != QString::fromStdWString(flash.content)) parts << "text";
      if (row->TimeLabel()->text() != FennimorUtil::FlashTime(flash.sort_score).toString("HH:mm")) parts << "time";
      if (row->ReadNumber()->text() != QString::number(flash.reading_num)) parts << "reads";
      if (row->CommentNumber()->text() != QString::number(flash.comment_num)) parts << "comments";
      if (row->Text()->property("fontColor").toBool() != red) parts << "colour";
      // The row the test pointer rests on (Qt tells a row shown or moved under
      // it that it is entered, or not, as it lays rows out) may show the hover
      // colour, whichever flash it shows; every other row its flash's own.
      const bool own = sheet.isEmpty() || sheet.contains(red ? "#ff0000" : "#ffcc33");
      if (!own && !(row->underMouse() && sheet.contains("#ff9a00"))) parts << "sheet " + sheet;
      if (row->IsCollected() != flash.collection) parts << "collected";
      if (row->CollectLabel()->text() != QString::fromUtf8(flash.collection ? "已收藏" : "收藏")) parts << "label";
      if (row->Frame()->property("WidgetState").toString() != (dayTops.count(flash.id) ? "top" : "notop"))
        parts << "top";
      if (!parts.isEmpty()) wrong << QString::number(row->GetTelegraphId()) + " (" + parts.join(' ') + ")";
    }
    if (inView == 0) wrong << "no row in view";
    return wrong;
  };
  QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
  const int step = viewport->height() / 2;
  shelltest::ScrollCheckingEachStep(bar, step, wrongRows);
  EXPECT_LT(page->findChildren<CTelegraphWidgetItem*>().size(), 300);
  // Back up to the top, past the rows whose widgets went to others.
  shelltest::ScrollCheckingEachStep(bar, -step, wrongRows);
  CTelegraphWidgetItem* collected = nullptr;
  ASSERT_TRUE(WaitGui([&] { return (collected = ShownRow(Area(), 1001)) != nullptr; }));
  EXPECT_TRUE(collected->IsCollected());
  EXPECT_EQ(1u, publisher.requests.size());
}

// Rows a screen below the view are made while the event loop is idle, so a
// scroll by a screen finds every row it brings into view made.
TEST_F(TelegraphTest, RowsBelowTheViewAreMadeWhileIdle) {
  MakePage();
  const uint64_t evening = China(2026, 12, 16, 22, 0);
  std::list<TelegraphItem> many;
  for (int i = 0; i < 200; ++i) many.push_back(Flash(1000 + i, evening - i * 60));
  Added(many);
  QWidget* viewport = page->ScrollArea()->viewport();
  QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
  const int screen = viewport->height();
  ASSERT_TRUE(WaitGui([&] { return bar->maximum() > 4 * screen; }));
  // Shown rows cover [from, to) of the viewport without a gap.
  auto covered = [&](int from, int to) {
    std::vector<std::pair<int, int>> spans;
    for (auto* row : page->findChildren<CTelegraphWidgetItem*>()) {
      if (row->isVisible()) spans.emplace_back(row->mapTo(viewport, QPoint(0, 0)).y(), row->height());
    }
    std::sort(spans.begin(), spans.end());
    int reached = from;
    for (const auto& span : spans) {
      if (span.first > reached) break;
      reached = std::max(reached, span.first + span.second);
    }
    return reached >= to;
  };
  for (int round = 0; round < 3; ++round) {
    bar->setValue(bar->value() + screen);
    ASSERT_TRUE(WaitGui([&] { return covered(screen, 2 * screen); })) << "round " << round;
    const int made = page->findChildren<CTelegraphWidgetItem*>().size();
    bar->setValue(bar->value() + screen);
    EXPECT_EQ(made, page->findChildren<CTelegraphWidgetItem*>().size()) << "round " << round;
    EXPECT_TRUE(covered(0, screen)) << "round " << round;
  }
}

// Rows of every day share one parent, with the days' headers among them:
// each lies within its own day's rows (also after a day above grows), takes
// the clicks on it, and goes with its day; the fixed header follows the day
// in view.  Once the page has made the rows it keeps, while idle, a
// scroll through every day re-fills them: no row is made or styled again.
TEST_F(TelegraphTest, RowsOfAllDaysShareOneParentAndAreNotRestyledWhileScrolling) {
  MakePage();
  const uint64_t late = China(2026, 12, 16, 23, 0);
  std::list<TelegraphItem> many;
  for (int i = 0; i < 240; ++i) many.push_back(Flash(1000 + i, late - i * 20 * 60));  // 80 hours
  Added(many);
  ASSERT_EQ(4, page->DayCount());
  auto rows = [&] { return page->findChildren<CTelegraphWidgetItem*>(); };
  ASSERT_TRUE(WaitGui([&] { return rows().size() >= 120; }));  // made while idle
  const int widgets = rows().size();

  QWidget* viewport = page->ScrollArea()->viewport();
  QWidget* content = page->ScrollArea()->widget();
  auto misplaced = [&] {
    QStringList wrong;
    for (auto* row : rows()) {
      if (!row->isVisible()) continue;
      int day = -1;
      for (int i = 0; i < page->DayCount(); ++i) {
        if (page->DayAt(i)->date == row->GetTelegraphTime().date()) day = i;
      }
      const QRect inView(row->mapTo(viewport, QPoint(0, 0)), row->size());
      // Above the next day's header, when it is made.
      const CTelegraphSeparateItem* next = day >= 0 && day + 1 < page->DayCount() ? page->DayAt(day + 1)->header.data()
                                                                                  : nullptr;
      const bool right = day >= 0 && row->parentWidget() == content &&
                         (!next || next->parentWidget() != content || row->geometry().bottom() < next->y());
      // Below the day's header, a row of the same column that shows its
      // date (and is shown when it lies in the view).
      CTelegraphSeparateItem* header = day > 0 ? page->DayAt(day)->header.data() : nullptr;
      if (header && header->parentWidget() == content) {
        const bool headerInView = QRect(header->mapTo(viewport, QPoint(0, 0)), header->size()).intersects(viewport->rect());
        if (header->y() > row->y() || header->GetDate() != row->GetTelegraphTime().date() ||
            (headerInView && !header->isVisible()))
          wrong << "header of " + QString::number(row->GetTelegraphId());
      }
      if (!right) wrong << QString::number(row->GetTelegraphId());
      // The fixed header names the day of the row at the top of the view.
      if (inView.contains(1, 0) && page->FixedHeader()->GetDate() != row->GetTelegraphTime().date()) {
        wrong << "header " + page->FixedHeader()->DateText();
      }
      // The row, not the day under it, takes a click on its middle.
      const QPoint middle = inView.center();
      if (right && viewport->rect().contains(middle)) {
        QWidget* hit = content->childAt(content->mapFrom(viewport, middle));
        if (hit != row && !row->isAncestorOf(hit)) wrong << "click " + QString::number(row->GetTelegraphId());
      }
    }
    return wrong;
  };

  struct StyleCount : QObject {
    int styled = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      const QEvent::Type type = event->type();
      if ((type == QEvent::Polish || type == QEvent::StyleChange) && qobject_cast<CTelegraphWidgetItem*>(watched)) {
        ++styled;
      }
      return false;
    }
  } count;
  qApp->installEventFilter(&count);
  QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
  ScrollCheckingEachStep(bar, viewport->height(), misplaced);
  ScrollCheckingEachStep(bar, -viewport->height(), misplaced);
  qApp->removeEventFilter(&count);
  EXPECT_EQ(0, count.styled);
  EXPECT_EQ(widgets, rows().size());

  // A taller first day moves the rows of the days below it.
  Added({Flash(5000, late + 60, QString(40, QChar(0x4e2d)).toStdWString())});
  EXPECT_TRUE(WaitGui([&] { return misplaced().isEmpty(); })) << misplaced().join(',').toStdString();

  // The oldest day, made in view, goes with its rows.
  bar->setValue(bar->maximum());
  const QDate oldest = page->DayAt(3)->date;
  ASSERT_TRUE(WaitGui([&] {
    for (auto* row : rows()) {
      if (row->isVisible() && row->GetTelegraphTime().date() == oldest) return true;
    }
    return false;
  }));
  ResponseTelegraphData gone;
  for (const TelegraphItem& item : many) {
    if (FennimorUtil::FlashTime(item.sort_score).date() == oldest) gone.removed.push_back(item.id);
  }
  Deliver(gone);
  EXPECT_EQ(3, page->DayCount());
  EXPECT_TRUE(WaitGui([&] {
    for (auto* row : rows()) {
      if (row->isVisible() && row->GetTelegraphTime().date() == oldest) return false;
    }
    return misplaced().isEmpty();
  }));
}

// A day that goes with its last flash leaves its rows' widgets to the rows
// made next, as a removed flash's widget waits in its day: a new day's row
// is re-filled, not made and styled anew.
TEST_F(TelegraphTest, ADayThatGoesLeavesItsRowWidgetsToTheNextRows) {
  MakePage();
  Added({Flash(1, China(2026, 12, 15, 9, 0))});
  Added({Flash(2, China(2026, 12, 16, 9, 0))});
  ASSERT_EQ(2, page->DayCount());
  QPointer<CTelegraphWidgetItem> row = ShownRow(Area(), 2);
  ASSERT_TRUE(row);
  ResponseTelegraphData gone;
  gone.removed.push_back(2);
  Deliver(gone);
  ASSERT_EQ(1, page->DayCount());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(row);
  Added({Flash(3, China(2026, 12, 17, 9, 0))});
  EXPECT_TRUE(WaitGui([&] { return ShownRow(Area(), 3) != nullptr; }));
  EXPECT_EQ(row.data(), ShownRow(Area(), 3));
}

// A hidden page keeps only the rows around its view (the ones made while it
// was idle go), and makes them again once shown.
TEST_F(TelegraphTest, AHiddenPageKeepsOnlyTheRowsAroundItsView) {
  MakePage();
  std::list<TelegraphItem> many;
  for (int i = 0; i < 240; ++i) many.push_back(Flash(1000 + i, China(2026, 12, 16, 23, 0) - i * 60));
  Added(many);
  auto rows = [&] { return page->findChildren<CTelegraphWidgetItem*>().size(); };
  ASSERT_TRUE(WaitGui([&] { return rows() >= 120; }));
  QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  QCoreApplication::processEvents();
  const int value = bar->value();
  page->hide();
  EXPECT_LT(rows(), 60);
  page->show();
  EXPECT_TRUE(WaitGui([&] { return rows() >= 120; }));
  EXPECT_EQ(value, bar->value());
}

// Every reading is past a whole slice after the last: each idle slice finds
// its time spent before its first row, as a thread pre-empted there does.
std::int64_t PreemptedClock() {
  static std::int64_t now = 0;
  return now += 10'000'000;
}

// Rows ahead of the view are made a row a slice then, up to the rows the
// page keeps, also once a hidden page shows again.
TEST_F(TelegraphTest, RowsAheadAreMadeWhenEverySliceFindsItsTimeSpent) {
  MakePage();
  page->SetIdleClockForTest(&PreemptedClock);
  std::list<TelegraphItem> many;
  for (int i = 0; i < 240; ++i) many.push_back(Flash(1000 + i, China(2026, 12, 16, 23, 0) - i * 60));
  Added(many);
  auto rows = [&] { return page->findChildren<CTelegraphWidgetItem*>().size(); };
  EXPECT_TRUE(WaitGui([&] { return rows() >= 120; }));
  page->hide();
  ASSERT_LT(rows(), 60);
  page->show();
  EXPECT_TRUE(WaitGui([&] { return rows() >= 120; }));
}

// The page's height guess for rows not made yet is calibrated low: a scroll
// down through them only ever lengthens it, by a wheel notch or a screen at a
// time.
TEST_F(TelegraphTest, ScrollRangeNeverShrinksWhileScrollingDown) {
  MakePage();
  Added(VariedFlashes(90, 1000, China(2026, 12, 16, 23, 0)));
  QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
  ASSERT_TRUE(WaitGui([&] { return bar->maximum() > 0; }));
  for (int step : {3 * bar->singleStep(), bar->pageStep()}) {
    SCOPED_TRACE(step);
    bar->setValue(0);
    QCoreApplication::processEvents();
    ScrollDownRangeNeverShrinks(bar, step);
  }
}

TEST_F(TelegraphTest, WheelWithNothingShownAsksForTheNewestPage) {
  MakePage();
  QWheelEvent wheel(QPointF(10, 10), page->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(page.get(), &wheel);
  ASSERT_EQ(1u, publisher.requests.size());
  EXPECT_EQ(0u, publisher.requests[0]);
  QApplication::sendEvent(page.get(), &wheel);
  EXPECT_EQ(1u, publisher.requests.size());
}

TEST_F(TelegraphTest, RefreshIconSpinsUntilASuccessfulUpdateAndAClickRefreshes) {
  MakePage();
  RefreshLable* icon = page->RefreshIcon();
  EXPECT_EQ(QSize(28, 28), icon->size());
  EXPECT_EQ(QPoint(800 - 28, 2), icon->pos());
  EXPECT_EQ(QMovie::Running, icon->GetState());
  ResponseTelegraphData empty;
  page->OnUpdate(1, &empty);  // a failed fetch leaves it spinning (a stop would come after 1000 ms)
  EXPECT_FALSE(testsupport::QtWaitFor([&] { return icon->GetState() != QMovie::Running; },
                                      std::chrono::milliseconds(1500)));
  page->OnUpdate(0, &empty);
  ASSERT_TRUE(WaitGui([&] { return icon->GetState() != QMovie::Running; }));
  QTest::mouseClick(icon, Qt::LeftButton);
  EXPECT_EQ(1, publisher.refreshes);
  EXPECT_EQ(QMovie::Running, icon->GetState());
}

TEST(ScopeTimer, WritesTheLabelAColonTheMillisecondsAndALineBreak) {
  EXPECT_EQ(L"快讯页面构造时长:1234\n", ScopeTimer::Line(L"快讯页面构造时长", 1234));
  EXPECT_EQ(L"x:0\n", ScopeTimer::Line(L"x", 0));
}
