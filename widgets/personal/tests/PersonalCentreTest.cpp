// The personal centre against the local service, signed in: entries, paged
// lists, the window and the bridge that opens it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebView>

#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>

#include "../CPersonalCollection.h"
#include "../CPersonalComment.h"
#include "../CPersonalScrollarea.h"
#include "../CPersonalTabButton.h"
#include "base/Dispatcher.h"
#include "base/ProgramLog.h"
#include "base/TestHooks.h"
#include "messages/UserMessages.h"
#include "base/TaskManager.h"
#include "common/Paths.h"
#include "common/Singleton.h"
#include "qtservices/ImageProcessCache.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/HostileMarkup.h"
#include "testsupport/HeldDecoder.h"
#include "testsupport/HugePicture.h"
#include "testsupport/QtWait.h"
#include "testsupport/ScopedSkin.h"
#include "testsupport/Recorder.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestEnv.h"
#include "testsupport/UserServices.h"
#include "testsupport/UserSession.h"
#include "widgets/controls/CLabelBrowser.h"
#include "widgets/controls/SendPromptMessage.h"
#include "widgets/personal/CPersonalCenter.h"
#include "widgets/web/CWebBridge.h"
#include "widgets/web/CWebLocalView.h"
#include "base/ServiceRegistry.h"

namespace {

using testsupport::ServiceEnvironment;
using namespace std::chrono_literals;

QUORVANE_TEST_ENVIRONMENT(new testsupport::UserSessionEnvironment);

// SetUp signs in kMe, so a widget given this id shows the owner's view; kOther is used wherever
// the view of somebody else's data is wanted.
constexpr uint32_t kMe = 100002;
constexpr uint32_t kOther = 100003;
// The key under which the registry lists the open windows; WindowOf and the window counts both
// look here, so it must match the name the windows register with.
const wchar_t kProduct[] = L"CPersonalCenter";

common::TProductLazyFactorys* PersonalRegistry() {
  return pattern::CSingleton<common::CSingletonMgr>::GetInstance()->GetProductLazyFactorys();
}

// A list of the personal centre (0: collections, 1: comments), shown
// 360 px wide in a holder.
struct ShownList {
  ShownList(int kind, int height) : list(testsupport::UserServices(), kind, &holder) {
    holder.resize(360, height);
    list.resize(360, height);
    holder.show();
  }
  // The order of these two members matters: list is built with holder as its parent, so holder
  // must exist first. Members are destroyed in reverse, so list leaves its parent before holder
  // goes; the other way round holder would delete a child that was never allocated on the heap.
  QWidget holder;
  CPersonalScrollarea list;
};

// Windows are registered under the decimal text of the user id, so 100002 is looked up as
// "100002". Null means that no window is registered for the user, which the tests use as the sign
// that it was never opened or has been closed.
CPersonalCenter* WindowOf(uint32_t uid) {
  for (auto& e : PersonalRegistry()->Products()[kProduct]) {
    if (e.id == std::to_wstring(uid)) return dynamic_cast<CPersonalCenter*>(e.product);
  }
  return nullptr;
}

// Posts a JSON body to the service and counts status 200 alone as success. Callers assert the
// result, so that a set-up that did not take is not mistaken for a fault of the list under test.
bool Control(const std::string& path, const QJsonObject& body) {
  return ServiceEnvironment::Service().Http("POST", path, QJsonDocument(body).toJson().toStdString(), nullptr) == 200;
}

// The service's running count for a path. Tests either compare it with a count taken just before
// the action or, where they expect a fixed number, rely on a test starting from zero.
int Requests(const std::string& path) { return ServiceEnvironment::Service().RequestCount(path); }

// One entry of a collection list. The record's own id is the article's plus 900000, so article 5
// has id 900005 and mixing up the two would show. Without a showurl the entry gets an absolute
// address on the local service, such as its base address followed by "/detail/5".
QJsonObject Collection(int article, int type, qint64 time, bool deleted = false, const QString& img = QString(),
                       const QString& showurl = QString()) {
  return QJsonObject{{"id", QString::number(article + 900000)},
                     {"articleid", QString::number(article)},
                     {"type", type},
                     {"column_id", 0},
                     {"type_name", "t"},
                     {"title", QString("title %1").arg(article)},
                     {"brief", QString("brief %1").arg(article)},
                     {"ctime", QString::number(time)},
                     {"time", QString::number(time)},
                     {"img", img},
                     {"is_del", deleted ? 1 : 0},
                     {"schema", ""},
                     {"showurl", !showurl.isEmpty() ? showurl
                                                    : QString::fromStdString(ServiceEnvironment::Service().BaseUrl()) +
                                                          QString("/detail/%1").arg(article)}};
}

QJsonObject User(uint32_t uid, const QString& name, int authorization = 0) {
  // QJsonValue has no constructor for an unsigned 32-bit number and the call would be ambiguous;
  // double holds each such id exactly.
  return QJsonObject{{"uid", static_cast<double>(uid)}, {"name", name}, {"avatar", ""},
                     {"authorization", QString::number(authorization)}};
}

// The comment part of an entry. The org_user key is left out when repliedTo is empty, so a direct
// comment carries no answered user at all, which differs from a user with id 0. The fixed time
// 1700000000 is 22:13 UTC on 14 November 2023, hence the 06:13 of the next day that the tests
// expect in China time.
QJsonObject CommentInfo(int id, const QString& content, const QJsonObject& repliedTo, int wait = 0, int del = 0) {
  QJsonObject info{{"comment_id", id}, {"content", content}, {"ctime", "1700000000"}, {"is_del", del}, {"wait", wait}};
  if (!repliedTo.isEmpty()) info.insert("org_user", repliedTo);
  return info;
}

// The article part of an entry. Its showurl is a bare path, unlike the absolute address that
// Collection fills in by default, so a test that opens it also covers the completion of the
// address.
QJsonObject Article(int id, bool deleted = false) {
  return QJsonObject{{"article_id", id},       {"content", QString("article %1").arg(id)},
                     {"brief", "b"},           {"ctime", "1700000000"},
                     {"is_del", deleted ? 1 : 0}, {"item_id", QString::number(id)},
                     {"schema", ""},           {"showurl", QString("/detail/%1").arg(id)},
                     {"type_id", 3},           {"column_id", 0},
                     {"type_name", "t"},       {"img", ""}};
}

// A user-list entry as the service sends it: the answered comment inside
// the comment.
QJsonObject Entry(QJsonObject comment, const QJsonObject& answered, const QJsonObject& article) {
  // comment is taken by value because the answered comment is nested into it here. An empty
  // answered object adds no key, which makes the entry a direct comment.
  if (!answered.isEmpty()) comment.insert("org_comment_info", answered);
  return QJsonObject{{"comment_info", comment}, {"article_info", article}};
}

class Personal : public ::testing::Test {
 protected:
  // The log is opened first so that whatever follows can write to it and tests can search it. A
  // fatal failure here makes the test framework skip the test's body, so no test runs against
  // lists left by an earlier one.
  void SetUp() override {
    InitLog(L"Hollorin", L"Quorvane", L"personaltest");
    ASSERT_TRUE(ServiceEnvironment::Service().Reset());
    ASSERT_TRUE(Control("/__control/lists/clear", QJsonObject()));
    ASSERT_TRUE(testsupport::SignIn(kMe));
  }
  // Order matters: the windows go first, and their deleteLater requests are carried out by sending
  // that event type explicitly, since no event loop runs here to do it. The tasks end next, then
  // the user centre they may use is destroyed, and the log closes last.
  void TearDown() override {
    PersonalRegistry()->ClearAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyUserCenter();
    base::testing::ReopenServiceRegistries();
    CloseProgramLog();
  }
  // Sets what the service lists for one user. The assertion leaves this helper and not the calling
  // test, so after a failed set-up the test is marked as failed but still runs on.
  void Collections(uint32_t uid, const QJsonArray& entries) {
    ASSERT_TRUE(Control("/__control/collections", QJsonObject{{"uid", static_cast<double>(uid)}, {"entries", entries}}));
  }
  void Comments(uint32_t uid, const QJsonArray& entries) {
    ASSERT_TRUE(Control("/__control/comments", QJsonObject{{"uid", static_cast<double>(uid)}, {"entries", entries}}));
  }
  template <class T>
  static QList<T*> Items(QWidget* list) {
    // findChildren searches the whole tree, and a direct comment holds a CPersonalCollection of
    // its own for its article. The filter drops these embedded ones by name or property, leaving
    // the list's own entries in child order. It does not look at visibility, so a hidden entry
    // still counts.
    QList<T*> visible;
    for (T* item : list->findChildren<T*>()) {
      if (!item->property("Combination").isValid() && item->objectName() != "DetailedCollection") visible << item;
    }
    return visible;
  }
  // Waits for exactly n entries, not at least n, for up to 20 seconds. A list that passes through
  // n on its way to more can satisfy it, so tests that must exclude extra entries check again
  // afterwards.
  static bool WaitItems(QWidget* list, int n, bool comments = false) {
    return testsupport::QtWaitFor(
        [&] { return (comments ? Items<CPersonalComment>(list).size() : Items<CPersonalCollection>(list).size()) == n; },
        20s);
  }
  // Searches the application's widgets and not one window's children, because the prompt's parent
  // differs with the place that raises it. Hidden prompts are passed over, so null means that none
  // is on screen.
  static SendPromptMessage* Prompt() {
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* p = qobject_cast<SendPromptMessage*>(w)) {
        if (p->isVisible()) return p;
      }
    }
    return nullptr;
  }
};

// ---- entries ----

TEST_F(Personal, CollectionEntriesByKindAndClicks) {
  // The second argument is the type that picks the look and the third marks an entry embedded in a
  // comment. The item's own type field is left at its default here, so the look seen below follows
  // from the constructor's argument.
  CPersonalCollection depth(testsupport::UserServices(), 2, false);
  depth.SetCollectionData(kMe, [] {
    CollectionItem item;
    item.articleid = 7;
    item.title = L"深度标题";
    item.brief = L"摘要";
    item.time = 1700000000;
    item.showurl = L"http://x/7";
    return item;
  }());
  EXPECT_NE(depth.findChild<QLabel*>("LabelTitle"), nullptr);
  // The entry is never shown, so isVisible would be false for each child whatever its state;
  // isVisibleTo asks whether the label would appear if the entry were shown.
  EXPECT_FALSE(depth.findChild<QLabel*>("LabelPic")->isVisibleTo(&depth));  // no picture
  // China time whatever the machine's zone (22:13 UTC), as the flashes show.
  EXPECT_EQ(depth.findChild<QLabel*>("LabelTime")->text(), "2023-11-15  06:13");
  EXPECT_TRUE(depth.findChild<QLabel*>("LabelTime")->text().contains("  "));
  EXPECT_EQ(depth.findChild<QLabel*>("LabelShowTxt")->text(), QStringLiteral("收藏于"));

  QSignalSpy clicked(&depth, &CPersonalCollection::Clicked);
  QSignalSpy selected(&depth, &CPersonalCollection::ChangeBackground);
  depth.resize(360, 100);
  // The buttons that must do nothing are tried first: both spies keep counting, so the single
  // Clicked and ChangeBackground found after the left click can only come from that click.
  QTest::mouseClick(&depth, Qt::RightButton);
  QTest::mouseClick(&depth, Qt::MiddleButton);
  EXPECT_EQ(clicked.count() + selected.count(), 0);
  QTest::mouseClick(&depth, Qt::LeftButton);
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked[0][0].toString(), "http://x/7");
  EXPECT_EQ(selected.count(), 1);

  // The opposite case: a flash entry embedded in a comment. Title and brief are both filled in, so
  // the missing title label comes from the type and not from a lack of text.
  CPersonalCollection flash(testsupport::UserServices(), -1, true);
  CollectionItem item;
  item.title = L"电报";
  item.brief = L"not shown";
  flash.SetCollectionData(kMe, item);
  EXPECT_EQ(flash.findChild<QLabel*>("LabelTitle"), nullptr);
  EXPECT_EQ(flash.findChild<QLabel*>("LabelPic"), nullptr);
  EXPECT_EQ(flash.findChild<QLabel*>("LabelShowTxt"), nullptr);  // combination: no "收藏于"
}

// A collection's picture is decoded off the GUI thread at the size shown,
// once (the entry shows what the image cache made of it): the entry shows
// its placeholder until then.
TEST_F(Personal, ACollectionsPictureArrivesOnceDecodedOffTheGuiThread) {
  const QString url = QString::fromStdString(ServiceEnvironment::Service().BaseUrl() + "/pic/gen/90x60.png");
  testsupport::HeldDecoder decoder;
  // Decoding is held before the entry gets its data. Otherwise the picture could arrive before the
  // placeholder below is captured, and there would be nothing to compare with.
  decoder.HoldAll();
  CPersonalCollection depth(testsupport::UserServices(), 2, false);
  CollectionItem item;
  item.articleid = 9;
  item.title = L"深度标题";
  item.img = url.toStdWString();
  depth.SetCollectionData(kMe, item);
  QLabel* picture = depth.findChild<QLabel*>("LabelPic");
  ASSERT_NE(picture, nullptr);
  const QImage placeholder = picture->pixmap(Qt::ReturnByValue).toImage();
  // One waiting decode shows that the download is done and the picture has reached the decoder, so
  // the unchanged label on the next line is held back by the decoding alone.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return decoder.WaitingAll() == 1; }));
  EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).toImage(), placeholder);
  EXPECT_EQ(decoder.LastShownAt(), QSize(90, 60));
  decoder.ReleaseAll();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return picture->pixmap(Qt::ReturnByValue).toImage() != placeholder; }));
  const QImage shown = picture->pixmap(Qt::ReturnByValue).toImage();
  // The point (45, 30) is the middle of the 90x60 picture, away from whatever the edges may look
  // like.
  EXPECT_EQ(shown.pixelColor(45, 30), testsupport::HeldDecoder::ColourOf(QString()));
  decoder.Settle();
  // Counted after the picture has shown and the decoder has settled: a second decode for the same
  // entry would make this 2.
  EXPECT_EQ(decoder.Decodes(), 1);
  EXPECT_FALSE(decoder.AnyOnGuiThread());
}

// A collection's picture whose header declares a huge picture is never
// decoded: the entry keeps its placeholder and the cache keeps no file of it.
TEST_F(Personal, ACollectionPictureDeclaredHugeKeepsThePlaceholder) {
  ASSERT_TRUE(ServiceEnvironment::Service().PutFile("/files/huge.png", testsupport::HugePngBytes()));
  const QString url = QString::fromStdString(ServiceEnvironment::Service().BaseUrl() + "/files/huge.png");
  CPersonalCollection depth(testsupport::UserServices(), 2, false);
  CollectionItem item;
  item.articleid = 8;
  item.title = L"深度标题";
  item.img = url.toStdWString();
  // The watch must exist before the entry gets its data, so that allocations made from the request
  // onwards are measured.
  testsupport::LargestAllocation watch;
  depth.SetCollectionData(kMe, item);
  QLabel* picture = depth.findChild<QLabel*>("LabelPic");
  ASSERT_NE(picture, nullptr);
  const QImage placeholder = picture->pixmap(Qt::ReturnByValue).toImage();
  // A null placeholder would make the comparison at the end meaningless, because two empty images
  // are equal.
  ASSERT_FALSE(placeholder.isNull());
  // The entry asks from a task: once its download has been looked at, a
  // second request for it is answered after the entry's answer is posted.
  ASSERT_TRUE(testsupport::WaitFor([] { return testsupport::CountInLog(L"Process Load  Error") > 0; }));
  std::atomic<bool> answered{false};
  ImageProcessCache::Instance()->AsynImageCache(url, 90, 60, [&answered](bool, const QString&) { answered = true; });
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return answered.load(); }));
  // Runs whatever has been posted to this thread, including the entry's own answer, before
  // checking that nothing changed. Without it the placeholder could still be there just because
  // the answer had not been handled yet.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_LT(watch.Bytes(), testsupport::kNothingLarge);
  EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).toImage(), placeholder);
  QDirIterator cached(QString::fromStdWString(common::GetProductDataFolder()) + "/ImageProcessCache", QDir::Files,
                      QDirIterator::Subdirectories);
  // The search goes through the subfolders too, and a single file of any name fails it. The
  // message calls next() only when the check fails, that is when there is a file to name.
  EXPECT_FALSE(cached.hasNext()) << cached.next().toStdString();
}

// An avatar file whose header declares a huge picture is not decoded for the
// round head or the blurred header: both go empty, as for a file that is no
// picture at all.
TEST_F(Personal, AnAvatarDeclaredHugeIsNotDecoded) {
  const QString good = QString::fromStdString(testsupport::TestHome()) + "/avatar.png";
  QImage picture(120, 120, QImage::Format_RGB32);
  picture.fill(QColor("#3366cc"));
  ASSERT_TRUE(picture.save(good));
  const QString huge = QString::fromStdString(testsupport::TestHome()) + "/huge.png";
  ASSERT_TRUE(testsupport::WriteHugePng(huge));
  CPersonalCenter centre(testsupport::UserServices());  // user 0
  auto* head = centre.findChild<QLabel*>("HeadPicture");
  auto* panel = centre.findChild<QLabel*>("LabelPanel");
  // A readable avatar comes first so that the head holds a picture. The wait for an empty head
  // further down then proves that the huge file cleared it; a head that was empty from the start
  // would pass without the message being handled.
  UserAvatarDownloadedMsg shown(0, good.toStdWString());
  base::DispatcherInstance().onMessage(&shown);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !head->pixmap(Qt::ReturnByValue).isNull(); }));
  // Started after the readable avatar has been shown, so that its decoding is not part of the
  // measurement.
  testsupport::LargestAllocation watch;
  UserAvatarDownloadedMsg arrived(0, huge.toStdWString());
  base::DispatcherInstance().onMessage(&arrived);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return head->pixmap(Qt::ReturnByValue).isNull(); }));
  EXPECT_LT(watch.Bytes(), testsupport::kNothingLarge);
  EXPECT_TRUE(panel->pixmap(Qt::ReturnByValue).isNull());
}

// The avatar is decoded no larger than the round head and the blurred
// header it is shown as, never at its own size.
TEST_F(Personal, AnAvatarIsDecodedNoLargerThanItIsShown) {
  const QString large = QString::fromStdString(testsupport::TestHome()) + "/large.jpg";
  ASSERT_TRUE(testsupport::WriteLargeJpeg(large));
  CPersonalCenter centre(testsupport::UserServices());  // user 0
  auto* head = centre.findChild<QLabel*>("HeadPicture");
  auto* panel = centre.findChild<QLabel*>("LabelPanel");
  testsupport::LargestAllocation watch;
  UserAvatarDownloadedMsg arrived(0, large.toStdWString());
  base::DispatcherInstance().onMessage(&arrived);
  // Both labels are awaited, since the head and the header each need their own picture; measuring
  // after the first could miss the memory taken by the second.
  ASSERT_TRUE(testsupport::QtWaitFor(
      [&] { return !head->pixmap(Qt::ReturnByValue).isNull() && !panel->pixmap(Qt::ReturnByValue).isNull(); }));
  // The limit is what the shown sizes may need. The message prints the size of a full decode, so a
  // failure can be compared with the mistake it most likely points to.
  EXPECT_LT(watch.Bytes(), testsupport::kShownSizeBytes) << "a full decode asks for " << testsupport::kLargeJpegBytes;
}

// Every collection the service lists is shown: a type without a look of its
// own takes the plain article's look, and the log names it.
TEST_F(Personal, EveryCollectionIsListedWhateverItsType) {
  // The log is expected to name types 1 and 7 only: 3 shares the article's tag without being
  // logged, and 2 alone has a title label. The position in this table is also the position in the
  // list, so the case at index 2 is article 5002.
  const struct {
    int type;
    const char* tag;
    bool title;
    bool logged;
  } cases[] = {{-1, "TelegraphIco", false, false}, {0, "ReferenceIco", false, false},
               {1, "ReferenceIco", false, true},   {2, "DepthIco", true, false},
               {3, "ReferenceIco", false, false},  {7, "ReferenceIco", false, true}};
  QJsonArray entries;
  // Times fall by one second per entry, from 1700000100 to 1700000095, so each entry can be
  // recognised by its time and a changed order would be noticed.
  for (int i = 0; i < 6; ++i) entries.append(Collection(5000 + i, cases[i].type, 1700000100 - i));
  Collections(kMe, entries);
  ShownList view(0, 600);
  CPersonalScrollarea& list = view.list;
  list.InitializeCollectionData(kMe);
  ASSERT_TRUE(WaitItems(&list, 6));
  const QList<CPersonalCollection*> items = Items<CPersonalCollection>(&list);
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
  for (int i = 0; i < 6; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.type);
    EXPECT_EQ(items[i]->GetCollectionTime(), static_cast<uint64_t>(1700000100 - i));  // in the service's order
    const QImage tag = items[i]->findChild<QLabel*>("LabelTag")->pixmap(Qt::ReturnByValue).toImage();
    // QImage's comparison also looks at the pixel format, so the resource is converted to the
    // format the label's pixmap yields; otherwise equal pictures could compare as different.
    EXPECT_EQ(tag, QImage(QString(":/PersonalCenter/Resources/PersonalCenter/%1.png").arg(c.tag)).convertToFormat(tag.format()));
    EXPECT_EQ(c.title, items[i]->findChild<QLabel*>("LabelTitle") != nullptr);
    // The whole line is built with article and type, for example "article 5002 of type 1", so a
    // line logged for one entry cannot satisfy the check of another.
    const std::wstring line = L"PersonalCollection: article " + std::to_wstring(5000 + i) + L" of type " +
                              std::to_wstring(c.type) + L" shown as an article";
    EXPECT_EQ(c.logged, log.find(line) != std::wstring::npos);
  }
}

TEST_F(Personal, DeletedCollectionOffersRemovalToTheOwnerOnly) {
  // The same deleted item is shown once as the signed-in user's and once as another user's. The
  // notice must appear in both rounds and the button in the first alone.
  for (uint32_t owner : {kMe, kOther}) {
    CPersonalCollection entry(testsupport::UserServices(), 0, false);
    CollectionItem item;
    item.is_del = true;
    entry.SetCollectionData(owner, item);
    EXPECT_EQ(entry.findChild<QLabel*>("LabelDelShow")->text(), QStringLiteral("抱歉，此文章已被删除。"));
    EXPECT_EQ(entry.findChild<QPushButton*>("ButtonDelAciton") != nullptr, owner == kMe) << owner;
    QSignalSpy clicked(&entry, &CPersonalCollection::Clicked);
    QSignalSpy selected(&entry, &CPersonalCollection::ChangeBackground);
    entry.resize(360, 60);
    QTest::mouseClick(&entry, Qt::LeftButton);
    // A deleted article has nothing to open, so Clicked stays silent, yet the entry can still be
    // selected and reports ChangeBackground.
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(selected.count(), 1);
  }
}

TEST_F(Personal, FailedRemovalKeepsTheEntryAndSaysSo) {
  Collections(kMe, {Collection(5, 0, 1700000100, true)});
  ShownList view(0, 400);
  CPersonalScrollarea& list = view.list;
  list.InitializeCollectionData(kMe);
  ASSERT_TRUE(WaitItems(&list, 1));
  CPersonalCollection* entry = Items<CPersonalCollection>(&list).first();
  // SetFault takes the members of a JSON object without the braces. With a count of 1 only the
  // next removal is refused, so the second click further down reaches the normal service.
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault("/pc/collection/delete_collection", R"("errno":40031,"count":1)"));
  entry->findChild<QPushButton*>("ButtonDelAciton")->click();
  ASSERT_TRUE(testsupport::QtWaitFor([] { return Prompt() != nullptr; }));
  EXPECT_TRUE(Prompt()->findChildren<QLabel*>().size() > 0);
  bool said = false;
  // The text may be in any of the prompt's labels, so one match is enough, and the or keeps an
  // earlier match when later labels differ.
  for (QLabel* l : Prompt()->findChildren<QLabel*>()) said = said || l->text() == QStringLiteral("删除失败，请重试。");
  EXPECT_TRUE(said);
  EXPECT_TRUE(entry->isVisible());

  // The refused removal must leave the button usable: this second click sends a new request and
  // its success hides the entry.
  entry->findChild<QPushButton*>("ButtonDelAciton")->click();
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return !entry->isVisible(); }));
  // One refused and one accepted request: a repeat sent by the entry itself after the refusal
  // would make it three.
  EXPECT_EQ(Requests("/pc/collection/delete_collection"), 2);
}

// A comment of the signed-in user, written on the service as the news
// pages write it: the service's answer (id 0 on failure).
ArticleComment WriteComment(uint32_t article, const std::wstring& text, uint32_t replyCid = 0, uint32_t replyUid = 0) {
  struct Answer {
    std::mutex mutex;
    bool done = false;
    ArticleComment comment;
  };
  // The answer is shared with the callback, so if the wait below gives up, a late callback still
  // writes into memory that exists. The mutex guards it because the callback is not assumed to run
  // on this thread.
  auto answer = std::make_shared<Answer>();
  CommentCreateRequest request;
  request.articleid = article;
  request.reply_cid = replyCid;
  request.reply_uid = replyUid;
  request.content = text;
  GetUserComment()->Create(request, [answer](AccessError error, ArticleComment comment) {
    std::lock_guard<std::mutex> lock(answer->mutex);
    // On an error the comment keeps its default state, and done is set in either case, so a
    // failure ends the wait at once and does not run into the timeout.
    if (error.code == 0) answer->comment = comment;
    answer->done = true;
  });
  EXPECT_TRUE(testsupport::QtWaitFor([&] {
    std::lock_guard<std::mutex> lock(answer->mutex);
    return answer->done;
  }));
  std::lock_guard<std::mutex> lock(answer->mutex);
  return answer->comment;
}

// A comment of the signed-in user, made on the service; its id (0 on failure).
uint32_t MyNewComment() { return static_cast<uint32_t>(std::max<int32_t>(WriteComment(72, L"c").id, 0)); }

// Lets every answer on its way reach the GUI thread: the requests' tasks
// end (each posts its answer), then the posted answers run.
void DeliverAnswers() {
  // The tasks must end before the posted events are sent: in the other order an answer posted by
  // the last task would stay in the queue, and a check for a missing answer would pass too early.
  base::TaskManagerInstance().RevokeAllTasks(false);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// An entry or window that asks, then dies, and another one made at its
// address before the answer comes: the answer was for the first one only.
// Each case runs once with the asker alive (its answer shows) and once
// replaced.
TEST_F(Personal, AnAnswerNeverReachesAnObjectMadeAtItsAskersAddress) {
  QTemporaryDir folder;
  const QString avatar = folder.filePath("avatar.png");
  QImage picture(40, 40, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(avatar));
  CollectionItem gone;
  // Both samples have a deleted article, because the removal button that the first two cases click
  // appears only on such entries.
  gone.articleid = 5;
  gone.is_del = true;
  PersonalCommentItem reply;
  reply.comment_info.org_uid = kOther;
  reply.comment_info.org_name = L"o";
  reply.article_info.is_del = true;

  // The delay keeps the answer away while the asker is replaced.
  auto clickRemove = [](const char* path) {
    return [path](QWidget* asker, bool slow) {
      if (slow) {
        ASSERT_TRUE(ServiceEnvironment::Service().SetFault(path, R"("delay_ms":300,"count":1)"));
      }
      // The count is taken before the click and the wait lasts until the service has the request.
      // The asker is therefore destroyed after asking; destroyed earlier, it might never have sent
      // anything.
      const int before = Requests(path);
      asker->findChild<QPushButton*>("ButtonDelAciton")->click();
      ASSERT_TRUE(testsupport::QtWaitFor([&] { return Requests(path) > before; }));
    };
  };
  // The entries are shown when made, so being hidden can only come from a removal that was
  // answered with success.
  auto removed = [](QWidget* w) { return w->isHidden(); };
  struct Case {
    const char* name;
    std::function<QWidget*(void*)> make;
    std::function<void(QWidget*, bool)> ask;
    std::function<bool(QWidget*)> answered;
  };
  // The lambdas capture gone and reply by reference and read them when an entry is made. The loop
  // below relies on this when it sets a new comment id before each make.
  const Case cases[] = {
      {"collection removal",
       [&](void* at) -> QWidget* {
         auto* entry = new (at) CPersonalCollection(testsupport::UserServices(), 0, false);
         entry->SetCollectionData(kMe, gone);
         entry->show();
         return entry;
       },
       clickRemove("/pc/collection/delete_collection"), removed},
      {"comment removal",
       [&](void* at) -> QWidget* {
         auto* entry = new (at) CPersonalComment(testsupport::UserServices());
         entry->SetCommentData(kMe, reply, UserDetail());
         entry->show();
         return entry;
       },
       clickRemove("/pc/comment/remove"), removed},
      {"avatar", [](void* at) -> QWidget* { return new (at) CPersonalCenter(testsupport::UserServices()); },
       [&](QWidget*, bool) {
         UserAvatarDownloadedMsg message(0, avatar.toStdWString());  // a new centre shows user 0
         base::DispatcherInstance().onMessage(&message);
       },
       [](QWidget* w) { return !w->findChild<QLabel*>("HeadPicture")->pixmap(Qt::ReturnByValue).isNull(); }},
  };
  static_assert(sizeof(CPersonalCenter) <= 4096 && sizeof(CPersonalComment) <= 4096 &&
                    sizeof(CPersonalCollection) <= 4096,
                "room for each kind");
  // The three kinds are built in this one buffer in turn, which guarantees that a successor gets
  // its asker's address. The alignment suits any ordinary type, and the assertion above keeps the
  // size sufficient when a class grows.
  alignas(std::max_align_t) static unsigned char storage[4096];
  // What the removals ask to remove, back for each round.
  const QJsonArray kept{Collection(5, 0, 1700000100, true)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collections(kMe, kept);
    // The comment is written anew for each round because a successful removal uses up the one
    // before.
    reply.comment_info.comment_id = MyNewComment();
    QWidget* asker = c.make(storage);
    // The round with a living asker shows that the answer does arrive and changes the widget.
    // Without it the negative check of the second round would also pass if no answer ever came.
    c.ask(asker, false);
    DeliverAnswers();
    EXPECT_TRUE(c.answered(asker));
    // An object built by placement new must be destroyed by calling its destructor, as delete
    // would try to free the static buffer. QWidget's destructor is virtual, so the derived part is
    // destroyed too.
    asker->~QWidget();

    Collections(kMe, kept);
    reply.comment_info.comment_id = MyNewComment();
    asker = c.make(storage);
    // With the delay the request is under way while the asker is destroyed and replaced in the
    // next two lines, so the answer finds a different object at the same address.
    c.ask(asker, true);
    asker->~QWidget();
    QWidget* successor = c.make(storage);
    ASSERT_EQ(static_cast<void*>(asker), static_cast<void*>(successor));
    DeliverAnswers();
    EXPECT_FALSE(c.answered(successor));
    successor->~QWidget();
  }
}

TEST_F(Personal, OtherUsersTextsAreNeverMarkup) {
  // Markup is placed in each of the three texts that come from users: the comment, the answered
  // user's name and the quoted comment. The authorization of 1 adds the badge, a picture the
  // program itself inserts.
  Comments(kMe, {Entry(CommentInfo(31, "me <i>too</i>", User(kOther, "<b>x</b>", 1)),
                       CommentInfo(30, "<img src=file:///etc/passwd>", User(9, "s")), Article(70))});
  ShownList view(1, 400);
  CPersonalScrollarea& list = view.list;
  list.InitializeCommentData(kMe, GetUserCenter()->GetUserDetail());
  ASSERT_TRUE(WaitItems(&list, 1, true));
  CPersonalComment* comment = Items<CPersonalComment>(&list).first();
  auto* reply = comment->findChild<CLabelBrowser*>("LabelBrowserReplyContext");
  auto* quoted = comment->findChild<CLabelBrowser*>("LabelBrowserReplyHisContext");
  ASSERT_TRUE(reply && quoted);
  EXPECT_TRUE(reply->toPlainText().contains(QStringLiteral("回复<b>x</b>"))) << reply->toPlainText().toStdString();
  // The tags must still be readable in the plain text; text taken as HTML would have lost them and
  // read "me too".
  EXPECT_TRUE(reply->toPlainText().endsWith(QStringLiteral("：me <i>too</i>")));
  EXPECT_TRUE(reply->toHtml().contains("SmallLogV.png"));  // the badge is ours
  EXPECT_TRUE(quoted->toPlainText().contains(QStringLiteral("回复s")));
  EXPECT_TRUE(quoted->toPlainText().endsWith("<img src=file:///etc/passwd>"));
  // Plain text alone does not prove that no picture was requested. An image element in the
  // document would reappear in its HTML with a src attribute, while escaped text has its quotes
  // and brackets encoded.
  EXPECT_FALSE(quoted->toHtml().contains("src=\"file:"));
  EXPECT_EQ(comment->findChild<QLabel*>("LabelHisTime")->text(), "2023-11-15  06:13");

  // A user link opens that user's centre and does not select the entry;
  // anything but a positive id opens nothing.
  QSignalSpy selected(comment, &CPersonalComment::ChangeBackground);
  // The signal is emitted directly, so these links reach the handler without having to be
  // clickable in the text. They cover a foreign scheme, zero, a negative number and a word.
  for (const char* link : {"file:///etc/passwd", "0", "-5", "abc"}) emit reply->anchorClicked(QUrl(link));
  EXPECT_EQ(PersonalRegistry()->GetProductCount(kProduct), 0);
  emit reply->anchorClicked(QUrl(QString::number(kOther)));
  EXPECT_NE(WindowOf(kOther), nullptr);
  EXPECT_EQ(selected.count(), 0);
}

// The owner's name is the server's text too: shown as it is, never as a
// picture from the disk.
TEST_F(Personal, TheOwnersNameShowsAsItIsNeverAsMarkup) {
  QTemporaryDir dir;
  const QString path = dir.filePath("red.png");
  QImage red(24, 24, QImage::Format_RGB32);
  // A solid red picture really exists at the path in the markup, so a label that treated the name
  // as rich text would paint red pixels.
  red.fill(QColor(255, 0, 0));
  ASSERT_TRUE(red.save(path));
  const QString markup = QStringLiteral("<img src=\"%1\">").arg(path);
  Comments(kMe, {Entry(CommentInfo(31, "c", User(kOther, "o", 0)), CommentInfo(30, "q", User(9, "s")), Article(70))});
  ShownList view(1, 400);
  CPersonalScrollarea& list = view.list;
  // A copy of the signed-in user's details with the name replaced; the list takes the owner's name
  // from the details it is given.
  UserDetail owner = GetUserCenter()->GetUserDetail();
  owner.uname = markup.toStdWString();
  list.InitializeCommentData(kMe, owner);
  ASSERT_TRUE(WaitItems(&list, 1, true));
  QLabel* name = Items<CPersonalComment>(&list).first()->findChild<QLabel*>("LabelOneSlfe");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->text(), markup);
  // Comparing the text is not enough, since a label returns its text unchanged even while it
  // renders it as rich text. What is painted decides, so the label is grabbed and searched.
  const QImage shown = name->grab().toImage();
  bool red_seen = false;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      // The thresholds leave room for red that is scaled or blended at the edges of the picture.
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) red_seen = true;
    }
  EXPECT_FALSE(red_seen);
}

TEST_F(Personal, RepliesToDeletedCommentsAndArticles) {
  // Four ways for something to be gone: an answered comment with a wait of 2, a reply under a
  // deleted article, a direct comment under a deleted article, and an answered comment with empty
  // content. The ids fall from 43 to 37 in the order in which the entries are checked.
  Comments(kMe, {
                    Entry(CommentInfo(43, "c", User(kOther, "o")), CommentInfo(42, "waiting", User(0, ""), 2),
                          Article(71)),
                    Entry(CommentInfo(41, "c", User(kOther, "o")), CommentInfo(40, "there", User(0, "")),
                          Article(72, true)),
                    Entry(CommentInfo(39, "direct", QJsonObject()), QJsonObject(), Article(73, true)),
                    Entry(CommentInfo(38, "r", User(kOther, "o")), CommentInfo(37, "", User(0, "")), Article(74)),
                });
  ShownList view(1, 600);
  CPersonalScrollarea& list = view.list;
  list.InitializeCommentData(kMe, GetUserCenter()->GetUserDetail());
  ASSERT_TRUE(WaitItems(&list, 4, true));
  const QList<CPersonalComment*> items = Items<CPersonalComment>(&list);
  auto notice = [](CPersonalComment* c) { return c->findChild<QLabel*>("LabelDelShow")->text(); };
  EXPECT_EQ(notice(items[0]), QStringLiteral("抱歉，此评论已被删除。"));
  // The removal button belongs to a deleted article. When just the answered comment is gone, the
  // article remains and nothing is offered for removal.
  EXPECT_EQ(items[0]->findChild<QPushButton*>("ButtonDelAciton"), nullptr);
  EXPECT_EQ(notice(items[1]), QStringLiteral("抱歉，此文章已被删除。"));
  EXPECT_NE(items[1]->findChild<QPushButton*>("ButtonDelAciton"), nullptr);  // my own centre
  EXPECT_EQ(notice(items[2]), QStringLiteral("抱歉，此文章已被删除。"));
  // A direct comment keeps its own text in view above the notice about the article.
  EXPECT_EQ(items[2]->findChild<CLabelBrowser*>("LabelBrowserContext")->toPlainText(), "direct");
  EXPECT_EQ(notice(items[3]), QStringLiteral("抱歉，此评论已被删除。"));  // empty content
}

// The service gives an answered author without an account uid 0: the
// answered comment, not the uid, makes the entry a reply.
TEST_F(Personal, AReplyToAnAuthorWithoutAnAccountShowsAsAReply) {
  // The first two cases differ in whether the answered comment still exists, and the third has
  // none. An answered user with id 0 appears in both replies, so code that tests the id for zero
  // would show them as direct comments.
  const struct {
    const char* name;
    QJsonObject entry;
    const char* reply;   // null: a direct comment
    const char* quoted;  // null: the deleted-comment notice
  } cases[] = {
      {"answered comment kept", Entry(CommentInfo(63, "回复游客", User(0, "游客")), CommentInfo(62, "原评论", QJsonObject()), Article(76)),
       "回复游客 ：回复游客", "游客 ：原评论"},
      {"answered comment deleted",
       Entry(CommentInfo(61, "再回复", User(0, "游客")), CommentInfo(60, "没了", QJsonObject(), 0, 1), Article(77)),
       "回复游客 ：再回复", nullptr},
      {"direct comment", Entry(CommentInfo(59, "直接评论", QJsonObject()), QJsonObject(), Article(78)), nullptr, nullptr},
  };
  QJsonArray entries;
  for (const auto& c : cases) entries.append(c.entry);
  Comments(kMe, entries);
  ShownList view(1, 600);
  CPersonalScrollarea& list = view.list;
  list.InitializeCommentData(kMe, GetUserCenter()->GetUserDetail());
  const int n = static_cast<int>(std::size(cases));
  ASSERT_TRUE(WaitItems(&list, n, true));
  const QList<CPersonalComment*> items = Items<CPersonalComment>(&list);
  for (int i = 0; i < n; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    auto* reply = items[i]->findChild<CLabelBrowser*>("LabelBrowserReplyContext");
    if (!c.reply) {
      EXPECT_EQ(reply, nullptr);
      // An entry shows its article in an embedded collection or the answered comment in a quote,
      // never both in these cases; the reply branch checks the reverse.
      EXPECT_NE(items[i]->findChild<CPersonalCollection*>("DetailedCollection"), nullptr);
      continue;
    }
    ASSERT_NE(reply, nullptr);
    // Conversion from UTF-8 is explicit because the expected texts are plain char strings with
    // Chinese characters.
    EXPECT_EQ(reply->toPlainText(), QString::fromUtf8(c.reply));
    EXPECT_EQ(items[i]->findChild<CPersonalCollection*>("DetailedCollection"), nullptr);
    auto* quoted = items[i]->findChild<CLabelBrowser*>("LabelBrowserReplyHisContext");
    ASSERT_NE(quoted, nullptr);
    if (c.quoted) {
      EXPECT_EQ(quoted->toPlainText(), QString::fromUtf8(c.quoted));
      EXPECT_EQ(items[i]->findChild<QLabel*>("LabelDelShow"), nullptr);
    } else {
      ASSERT_NE(items[i]->findChild<QLabel*>("LabelDelShow"), nullptr);
      EXPECT_EQ(items[i]->findChild<QLabel*>("LabelDelShow")->text(), QStringLiteral("抱歉，此评论已被删除。"));
    }
  }
}

TEST_F(Personal, DirectCommentShowsItsArticleAndAClickSelectsTheEntry) {
  Comments(kMe, {Entry(CommentInfo(51, "direct", QJsonObject()), QJsonObject(), Article(80))});
  ShownList view(1, 400);
  CPersonalScrollarea& list = view.list;
  // The click below is aimed at a point inside the embedded article, so the window should be on
  // screen and laid out first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view.holder));
  list.InitializeCommentData(kMe, GetUserCenter()->GetUserDetail());
  ASSERT_TRUE(WaitItems(&list, 1, true));
  CPersonalComment* comment = Items<CPersonalComment>(&list).first();
  EXPECT_EQ(comment->findChild<QLabel*>("LabelOneSlfe")->text(),
            QString::fromStdWString(GetUserCenter()->GetUserDetail().uname));
  auto* article = comment->findChild<CPersonalCollection*>("DetailedCollection");
  ASSERT_NE(article, nullptr);
  EXPECT_EQ(article->findChild<QLabel*>("LabelShowTxt"), nullptr);
  QSignalSpy clicked(&list, &CPersonalScrollarea::ClickedItem);
  // The click lands on the article inside the comment and not on the comment. It has to travel
  // from there through the entry to the list's ClickedItem, and must still select the entry around
  // it.
  QTest::mouseClick(article, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
  ASSERT_EQ(clicked.count(), 1);
  // The list passes on the address as the service gave it; turning the path into a full address is
  // left to the receiver.
  EXPECT_EQ(clicked[0][0].toString(), "/detail/80");
  // Selecting marks both backgrounds, the comment's and that of the article within it, so that the
  // two do not show different states.
  EXPECT_EQ(comment->findChild<QWidget*>("PersonalCommentBack")->property("BackgroundState").toString(), "click");
  EXPECT_EQ(article->findChild<QWidget*>("WidgetCollectionBack")->property("BackgroundState").toString(), "click");
}

// The comments a user writes on the service, in the user's own list: a
// direct comment shows with its article whatever the article, a reply names
// the user answered and quotes the answered comment.
TEST_F(Personal, CommentsWrittenOnTheServiceShowAsWritten) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  // The comment to be answered must belong to another user, so the test signs in as kOther to
  // write it and returns to kMe before writing the rest.
  ASSERT_TRUE(testsupport::SignIn(kOther));
  const ArticleComment answered = WriteComment(800001, L"他的评论");
  ASSERT_NE(answered.id, 0);
  ASSERT_TRUE(testsupport::SignIn(kMe));
  const QString other = QString::fromStdWString(answered.name);
  const struct {
    uint32_t article;
    const wchar_t* text;
    bool reply;
  } cases[] = {
      {800001, L"评论深度文章", false}, {700001, L"评论快讯", false}, {800002, L"评论另一篇", false},
      {800003, L"评论第三篇", false},   {800001, L"回复他", true},
  };
  for (const auto& c : cases) {
    // Zero for both the answered comment and its author makes a direct comment; the last case
    // passes the real ids and becomes a reply. Each id is checked, because one failed write would
    // shift the comparison of the entries further down.
    ASSERT_NE(WriteComment(c.article, c.text, c.reply ? answered.id : 0, c.reply ? kOther : 0).id, 0) << c.article;
  }
  ShownList view(1, 900);
  CPersonalScrollarea& list = view.list;
  list.InitializeCommentData(kMe, GetUserCenter()->GetUserDetail());
  const int n = static_cast<int>(std::size(cases));
  EXPECT_TRUE(WaitItems(&list, n, true)) << Items<CPersonalComment>(&list).size();
  const QList<CPersonalComment*> items = Items<CPersonalComment>(&list);
  ASSERT_EQ(items.size(), n);
  for (int i = 0; i < n; ++i) {
    // The service lists the newest comment first while the table is in writing order, so with five
    // cases the first entry is compared with cases[4], the reply.
    const auto& c = cases[n - 1 - i];  // newest first
    SCOPED_TRACE(c.article);
    CPersonalComment* item = items[i];
    EXPECT_EQ(item->findChild<QLabel*>("LabelDelShow"), nullptr);
    auto* reply = item->findChild<CLabelBrowser*>("LabelBrowserReplyContext");
    if (!c.reply) {
      EXPECT_EQ(reply, nullptr);
      auto* context = item->findChild<CLabelBrowser*>("LabelBrowserContext");
      ASSERT_NE(context, nullptr);
      // Both sides are converted to std::string so that a failure prints readable text.
      EXPECT_EQ(context->toPlainText().toStdString(), QString::fromWCharArray(c.text).toStdString());
      EXPECT_NE(item->findChild<CPersonalCollection*>("DetailedCollection"), nullptr);
      continue;
    }
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->toPlainText().toStdString(), (QStringLiteral("回复") + other + QStringLiteral(" ：回复他")).toStdString());
    auto* quoted = item->findChild<CLabelBrowser*>("LabelBrowserReplyHisContext");
    ASSERT_NE(quoted, nullptr);
    EXPECT_EQ(quoted->toPlainText().toStdString(), (other + QStringLiteral(" ：他的评论")).toStdString());
  }
}

// ---- paged lists ----

TEST_F(Personal, ScrollingNearTheEndAsksOnceForTheNextPage) {
  QJsonArray entries;
  // Twenty-five entries make pages of 10, 10 and 5, so the list passes through 10, 20 and 25
  // entries.
  for (int i = 0; i < 25; ++i) entries.append(Collection(1000 + i * 5 + 1, 0, 1700000000 + i));
  Collections(kMe, entries);
  ShownList view(0, 250);
  CPersonalScrollarea& list = view.list;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view.holder));
  list.InitializeCollectionData(kMe);
  ASSERT_TRUE(WaitItems(&list, 10));
  QScrollBar* bar = list.findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
  // The range is known only after the new entries have been laid out. It must exceed 10 so that
  // the positions near the end used below are real ones and differ from the start.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return bar->isVisible() && bar->maximum() > 10; }));
  EXPECT_EQ(bar->value(), 0);
  const int before = Requests("/pc/collection/get_collection");
  // The delay keeps the second page on its way for 1.5 seconds, which gives the test time to move
  // the bar again while a request is outstanding.
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault("/pc/collection/get_collection", R"("delay_ms":1500,"count":1)"));

  bar->setValue(bar->maximum() - 6);  // not yet within 5 of the end
  QCoreApplication::processEvents();
  EXPECT_EQ(Requests("/pc/collection/get_collection"), before);
  // With a maximum of 300, for example, 294 asks for nothing and 295 is the first position that
  // does.
  bar->setValue(bar->maximum() - 5);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return Requests("/pc/collection/get_collection") == before + 1; }));
  // Moving on to the very end while the answer is outstanding must not send another request, or
  // the same page would be added twice.
  bar->setValue(bar->maximum() - 1);
  bar->setValue(bar->maximum());
  // Remembered because the maximum grows once the second page is laid out; the test waits for this
  // growth before it goes to the new end.
  const int end = bar->maximum();
  QCoreApplication::processEvents();
  EXPECT_EQ(Requests("/pc/collection/get_collection"), before + 1);
  ASSERT_TRUE(WaitItems(&list, 20));
  EXPECT_EQ(Requests("/pc/collection/get_collection"), before + 1);

  // Once the answer is in, the end asks again.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return bar->maximum() > end; }));
  bar->setValue(bar->maximum());
  // The last page has five entries, so fewer than a full page must be added as well.
  ASSERT_TRUE(WaitItems(&list, 25));
  EXPECT_EQ(Requests("/pc/collection/get_collection"), before + 2);
}

TEST_F(Personal, AnEmptyListNeverSticksAndANewFirstPageWins) {
  Collections(kOther, {Collection(2001, 0, 1700000001)});
  ShownList view(0, 250);
  CPersonalScrollarea& list = view.list;
  // The wheel on an empty list sends nothing and marks nothing.
  QWheelEvent wheel(QPointF(10, 10), list.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&list, &wheel);
  QCoreApplication::processEvents();
  // An empty list has no last entry to page from, so nothing may be sent. It must not be marked as
  // loading either, or the wheel at the end of this test would be ignored.
  EXPECT_EQ(Requests("/pc/collection/get_collection"), 0);

  // A slow first page of one user, then another user's: the slow answer is dropped.
  QJsonArray mine;
  for (int i = 0; i < 3; ++i) mine.append(Collection(3001 + i * 5, 0, 1700000000 + i));
  Collections(kMe, mine);
  // The delay applies to one request only, the one for kMe; the request for kOther that follows is
  // answered at once and so overtakes it.
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault("/pc/collection/get_collection", R"("delay_ms":1000,"count":1)"));
  list.InitializeCollectionData(kMe);
  list.InitializeCollectionData(kOther);
  ASSERT_TRUE(WaitItems(&list, 1));
  ASSERT_TRUE(ServiceEnvironment::Service().WaitForRequests("/pc/collection/get_collection", 2));
  // Waits for a change that must not come. The 2.5 seconds are longer than the delay of one
  // second, so the slow answer with its three entries has arrived by then and would have shown.
  EXPECT_FALSE(testsupport::QtWaitFor([&] { return Items<CPersonalCollection>(&list).size() != 1; }, 2500ms));

  // Now the one entry is there, the wheel asks for more.
  QApplication::sendEvent(&list, &wheel);
  // Two first pages and this one make three. It also shows that dropping the late answer left the
  // list able to load more.
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return Requests("/pc/collection/get_collection") == 3; }));
}

// ---- the window ----

TEST_F(Personal, OwnAndOtherCentresTabsWidthAndClosing) {
  CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, kMe);
  CPersonalCenter* mine = WindowOf(kMe);
  ASSERT_NE(mine, nullptr);
  auto tabs = [](CPersonalCenter* w) {
    QStringList texts;
    for (CPersonalTabButton* b : w->findChildren<CPersonalTabButton*>()) texts << b->findChild<QLabel*>()->text();
    return texts;
  };
  // The first tab's text tells whose centre it is: "我的" for the signed-in user, "TA的" for anyone
  // else.
  EXPECT_EQ(tabs(mine), (QStringList{QStringLiteral("我的收藏"), QStringLiteral("我的评论")}));
  EXPECT_EQ(mine->width(), 370);
  EXPECT_EQ(mine->findChild<QLabel*>("LabelNickname")->text().isEmpty(), false);

  CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, kOther);
  CPersonalCenter* other = WindowOf(kOther);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(tabs(other), (QStringList{QStringLiteral("TA的收藏"), QStringLiteral("TA的评论")}));
  // The other user's profile is fetched from the service, so the name appears some time after the
  // window does.
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !other->findChild<QLabel*>("LabelNickname")->text().isEmpty(); }));
  EXPECT_TRUE(other->windowTitle().endsWith(QStringLiteral("的个人主页")));
  // A downloaded picture of that user becomes the round head and the
  // blurred header; one of another user changes nothing.
  const QString file = QString::fromStdString(testsupport::TestHome()) + "/avatar.png";
  QImage picture(120, 120, QImage::Format_RGB32);
  picture.fill(QColor("#3366cc"));
  ASSERT_TRUE(picture.save(file));
  auto* head = other->findChild<QLabel*>("HeadPicture");
  auto* panel = other->findChild<QLabel*>("LabelPanel");
  // The service's own picture of that user may be shown already: look for
  // this one's colour.
  auto hasPictures = [&] {
    const QPixmap round = head->pixmap(Qt::ReturnByValue);
    // The head is 88x88, so (44, 44) is its centre, a point that lies inside the circle and keeps
    // the plain colour of the source picture.
    return !round.isNull() && round.toImage().pixelColor(44, 44) == QColor("#3366cc") &&
           !panel->pixmap(Qt::ReturnByValue).isNull();
  };
  UserAvatarDownloadedMsg elsewhere(kMe, file.toStdWString());
  base::DispatcherInstance().onMessage(&elsewhere);
  // This waits the full second on success, since it looks for a change that must not happen. The
  // message goes out before the matching one, so the picture seen later cannot have come from it.
  EXPECT_FALSE(testsupport::QtWaitFor(hasPictures, 1000ms));
  UserAvatarDownloadedMsg arrived(kOther, file.toStdWString());
  base::DispatcherInstance().onMessage(&arrived);
  ASSERT_TRUE(testsupport::QtWaitFor(hasPictures));
  EXPECT_EQ(head->pixmap(Qt::ReturnByValue).size(), QSize(88, 88));
  // The corner lies outside the inscribed circle and must be transparent, which shows that the
  // picture is cut round and not merely scaled.
  EXPECT_EQ(head->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0).alpha(), 0);  // outside the circle
  EXPECT_EQ(head->pixmap(Qt::ReturnByValue).toImage().pixelColor(44, 44), QColor("#3366cc"));
  EXPECT_EQ(panel->pixmap(Qt::ReturnByValue).size(), QSize(360, 158));

  // The own window hides on its close button and stays; another user's goes.
  mine->findChild<QPushButton*>("ButtonClose")->click();
  EXPECT_FALSE(mine->isVisible());
  EXPECT_EQ(WindowOf(kMe), mine);
  QPointer<CPersonalCenter> gone(other);
  other->findChild<QPushButton*>("ButtonClose")->click();
  // The registry forgets the window at once, but the widget itself is deleted later. The deferred
  // deletion is therefore run by hand before the pointer is expected to be null.
  EXPECT_EQ(WindowOf(kOther), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());

  // Closed by the system, the own window goes too.
  QPointer<CPersonalCenter> own(mine);
  // The hidden window is still registered under this user, so asking for it again comes before the
  // close. That close differs from the button's in taking the window out of the registry.
  CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, kMe);
  mine->close();
  EXPECT_EQ(WindowOf(kMe), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(own.isNull());
}

TEST_F(Personal, ArticleClickWidensAndTheWebPanelNarrows) {
  Collections(kMe, {Collection(4001, 0, 1700000001)});
  CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, kMe);
  CPersonalCenter* mine = WindowOf(kMe);
  ASSERT_NE(mine, nullptr);
  // Page 0 of the stack holds the collections and page 1 the comments.
  auto* list = mine->findChild<QStackedWidget*>()->widget(0);
  ASSERT_TRUE(WaitItems(list, 1));
  QTest::mouseClick(Items<CPersonalCollection>(list).first(), Qt::LeftButton);
  // The web panel adds 440 pixels to the 370 of the window without it, and closing the panel must
  // take back exactly these.
  EXPECT_EQ(mine->width(), 810);
  auto* panel = mine->findChild<CWebLocalView*>();
  EXPECT_TRUE(panel->isVisible());
  // The window has a button of the same name, so the search starts at the panel; from the window
  // it could find the one that hides the whole window.
  panel->findChild<QPushButton*>("ButtonClose")->click();
  EXPECT_EQ(mine->width(), 370);
  EXPECT_FALSE(panel->isVisible());
}

// The lists give an article's address as a path of the service's site
// ("/detail/N"): a click shows that page from the service's host, from
// either tab.
TEST_F(Personal, AnArticleGivenAsAPathOpensFromTheServiceHost) {
  Collections(kMe, {Collection(4003, 0, 1700000001, false, QString(), "/detail/4003")});
  Comments(kMe, {Entry(CommentInfo(52, "direct", QJsonObject()), QJsonObject(), Article(81))});
  // The title is the one the service gives the page of that article, and its number is used again
  // below to work out the expected path.
  const struct {
    const char* tab;
    bool comments;
    const char* title;
  } cases[] = {{"我的收藏", false, "文章 4003"}, {"我的评论", true, "文章 81"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, kMe);
    CPersonalCenter* mine = WindowOf(kMe);
    ASSERT_NE(mine, nullptr);
    // The tab is found by its text and clicked like a user would; for the collections this presses
    // the tab that is already selected, which ignores the click, and page 0 stays current.
    for (CPersonalTabButton* b : mine->findChildren<CPersonalTabButton*>())
      if (b->findChild<QLabel*>()->text() == QString::fromUtf8(c.tab)) QTest::mouseClick(b, Qt::LeftButton);
    auto* stack = mine->findChild<QStackedWidget*>();
    QWidget* list = stack->widget(c.comments ? 1 : 0);
    ASSERT_EQ(stack->currentWidget(), list);
    ASSERT_TRUE(WaitItems(list, 1, c.comments));
    // For a comment the article inside the entry is clicked, for a collection the entry itself.
    // The cast gives both branches of the conditional the same type.
    QWidget* entry = c.comments ? Items<CPersonalComment>(list).first()->findChild<QWidget*>("DetailedCollection")
                                : static_cast<QWidget*>(Items<CPersonalCollection>(list).first());
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(mine->width(), 810);
    auto* panel = mine->findChild<CWebLocalView*>();
    ASSERT_TRUE(panel->isVisible());
    auto* view = panel->findChild<QWebView*>();
    ASSERT_NE(view, nullptr);
    // The title is known only once the page has loaded, so this wait also proves that the address
    // led to a page that exists.
    EXPECT_TRUE(testsupport::QtWaitFor([&] { return view->title() == QString::fromUtf8(c.title); }))
        << view->url().toString().toStdString() << " " << view->title().toStdString();
    EXPECT_EQ(view->url().host(), "127.0.0.1");
    // The number is the part of the title after the blank: "文章 4003" gives "4003" and, with the
    // prefix, "/detail/4003".
    EXPECT_EQ(view->url().path(), QString::fromUtf8(c.title).section(' ', 1).prepend("/detail/"));
    // Closing and deleting the window makes the next round start with a new one, at its narrow
    // width and without a page from this round.
    mine->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// An entry's address is the server's: one the web view refuses opens no panel.
TEST_F(Personal, AnArticleTheViewRefusesOpensNoPanel) {
  // A local file address stands in for one the web view does not accept. The entry itself is
  // listed as usual; it is the click that has no effect on the window.
  Collections(kMe, {Collection(4002, 0, 1700000001, false, QString(), "file:///proc/self/cwd/registry.ini")});
  CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, kMe);
  CPersonalCenter* mine = WindowOf(kMe);
  ASSERT_NE(mine, nullptr);
  auto* list = mine->findChild<QStackedWidget*>()->widget(0);
  ASSERT_TRUE(WaitItems(list, 1));
  QTest::mouseClick(Items<CPersonalCollection>(list).first(), Qt::LeftButton);
  // The width and the panel are both checked: a window that widened before the address was refused
  // would be left with an empty area.
  EXPECT_EQ(mine->width(), 370);
  EXPECT_FALSE(mine->findChild<CWebLocalView*>()->isVisible());
}

TEST_F(Personal, NewWindowsCascadeAndTheTwentyFirstIsRefused) {
  QWidget anchor;
  anchor.setGeometry(20, 20, 50, 50);
  anchor.show();
  CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), &anchor, 300000);  // on screen 0: the next null parent restarts
  QList<QPoint> placed;
  for (uint32_t uid : {300001u, 300002u, 300003u}) {
    CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, uid);
    ASSERT_NE(WindowOf(uid), nullptr);
    EXPECT_EQ(WindowOf(uid)->size(), QSize(370, 550));
    placed << WindowOf(uid)->pos();
  }
  // Each further window is moved by 10 to the right and 30 down from the one before, so the third
  // lies 20 and 60 from the first.
  EXPECT_EQ(placed[1] - placed[0], QPoint(10, 30));
  EXPECT_EQ(placed[2] - placed[0], QPoint(20, 60));
  // Re-opening an existing window on the same screen does not move it.
  WindowOf(300001)->move(5, 5);
  CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, 300001);
  EXPECT_EQ(WindowOf(300001)->pos(), QPoint(5, 5));

  // Four windows are open already, 300000 to 300003, so the loop adds sixteen more, 300004 to
  // 300019, and ends at the limit of 20.
  for (uint32_t uid = 300004; PersonalRegistry()->GetProductCount(kProduct) < 20; ++uid) {
    CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, uid);
  }
  ASSERT_EQ(PersonalRegistry()->GetProductCount(kProduct), 20);
  CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, 399999);
  // The refusal must neither add a window nor push out an older one, so the count stays as it was
  // and the new id is not found.
  EXPECT_EQ(PersonalRegistry()->GetProductCount(kProduct), 20);
  EXPECT_EQ(WindowOf(399999), nullptr);
  ASSERT_NE(Prompt(), nullptr);
  bool said = false;
  for (QLabel* l : Prompt()->findChildren<QLabel*>()) said = said || l->text() == QStringLiteral("页面打开过多眼睛会累的。");
  EXPECT_TRUE(said);
}

TEST_F(Personal, LongNamesAreElidedWithTheFullNameAsToolTip) {
  const QString name = QString(30, QChar(0x540D));  // 名 × 30
  const QJsonObject profile{{"errno", 0},
                            {"errmsg", ""},
                            {"data", QJsonObject{{"uid", static_cast<double>(kOther)}, {"uname", name},
                                                 {"sex", 1}, {"avatar", ""}, {"city", ""}, {"authorization", 3},
                                                 {"expertise", "e"}, {"identity", "i"}}}};
  // The service is told to answer the next profile request with this complete body as it stands,
  // so the profile can hold values the test chooses.
  const QJsonObject fault{{"raw", QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Compact))},
                          {"count", 1}};
  const std::string text = QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString();
  // SetFault expects the members without the enclosing braces, so the first and the last character
  // are cut off: {"count":1} would become "count":1.
  ASSERT_TRUE(ServiceEnvironment::Service().SetFault("/pc/user_detail/information", text.substr(1, text.size() - 2)));
  CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, kOther);
  CPersonalCenter* other = WindowOf(kOther);
  QLabel* label = other->findChild<QLabel*>("LabelNickname");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return !label->text().isEmpty(); }));
  // The same font and pixel size as the label are needed here, because the limit of 145 applies to
  // the width in pixels and not to the number of characters.
  QFont font(QStringLiteral("微软雅黑"));
  font.setPixelSize(18);
  EXPECT_LE(QFontMetrics(font).horizontalAdvance(label->text()), 145);
  // U+2026 is the ellipsis that Qt puts in place of the cut text; the tooltip is the place where
  // the whole name can still be read.
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(label->toolTip(), name);
  // The profile's city is empty, and the label then says so in words and does not stay blank.
  EXPECT_EQ(other->findChild<QLabel*>("LabelLocation")->text(), QStringLiteral("暂无"));
  EXPECT_TRUE(other->findChild<QPushButton*>("ButtonAuthentication")->isVisibleTo(other));
}

// Another user's profile is the server's text: every field shows as it
// reads, the name's tooltip too, and no field makes the window read a file.
TEST_F(Personal, AProfilesMarkupShowsAsItReadsAndReadsNoFile) {
  testsupport::HostileMarkup hostile;
  QFont font(QStringLiteral("微软雅黑"));
  font.setPixelSize(18);
  // Each text gets a user id of its own, starting at 100103. A new id means a new window and a new
  // profile request, which uses up the one prepared answer.
  uint32_t uid = kOther + 100;
  for (const testsupport::HostileText& h : hostile.Texts()) {
    SCOPED_TRACE(h.what);
    const QJsonObject profile{
        {"errno", 0},
        {"errmsg", ""},
        {"data", QJsonObject{{"uid", static_cast<double>(uid)}, {"uname", h.text}, {"sex", 1}, {"avatar", ""},
                             {"city", h.text}, {"authorization", 0}, {"expertise", h.text}, {"identity", h.text}}}};
    const QJsonObject fault{{"raw", QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Compact))},
                            {"count", 1}};
    const std::string text = QJsonDocument(fault).toJson(QJsonDocument::Compact).toStdString();
    ASSERT_TRUE(ServiceEnvironment::Service().SetFault("/pc/user_detail/information", text.substr(1, text.size() - 2)));
    CPersonalCenter::CreatPersonalCenter(testsupport::UserServices(), nullptr, uid);
    CPersonalCenter* window = WindowOf(uid++);
    ASSERT_TRUE(window);
    QLabel* city = window->findChild<QLabel*>("LabelLocation");
    // The placeholder "暂无" and the empty text both mean that the profile has not arrived. A
    // changed city is the sign that it has, and the other fields are read only after that.
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return city->text() != QStringLiteral("暂无") && !city->text().isEmpty(); }));
    for (const char* name : {"LabelLocation", "LabelGoodField", "LabelIdentity"}) {
      EXPECT_TRUE(testsupport::ShowsAsText(window->findChild<QLabel*>(name), h.text)) << name;
    }
    QLabel* nickname = window->findChild<QLabel*>("LabelNickname");
    const QFontMetrics metrics(font);
    // Works out what the name label must show by the same rule as the window: a name of 145 pixels
    // or more is shortened, a narrower one stays whole. A hostile name can therefore be compared
    // exactly even when it is cut in the middle of a tag.
    const QString elided = metrics.horizontalAdvance(h.text) >= 145
                               ? metrics.elidedText(h.text, Qt::ElideRight, 145)
                               : h.text;
    EXPECT_TRUE(testsupport::ShowsAsText(nickname, elided)) << testsupport::ShownText(nickname).toStdString();
    EXPECT_EQ(testsupport::ShownToolTip(nickname), h.text);
    EXPECT_TRUE(fuzz::WidgetsClean(window, {}));
    EXPECT_FALSE(testsupport::ShowsRed(window));
  }
}

// ---- the bridge opens centres ----

TEST_F(Personal, BridgeOpensTheCentreOfTheGivenUser) {
  QWidget owner;
  CWebBridge bridge(testsupport::UserServices(), &owner);
  // The id is accepted as a string here and as a number in the next call.
  bridge.ShowDialog("personal_center", R"({"uid":"123"})");
  EXPECT_NE(WindowOf(123), nullptr);
  bridge.ShowDialog("personal_center", R"({"uid":456})");
  EXPECT_NE(WindowOf(456), nullptr);
  bridge.ShowDialog("personal_center", R"({"uid":0})");
  bridge.ShowDialog("personal_center", "{bad");
  // Neither a uid of 0 nor options that cannot be parsed name a user, and the signed-in user's
  // centre is open afterwards.
  EXPECT_NE(WindowOf(kMe), nullptr);
  const int count = PersonalRegistry()->GetProductCount(kProduct);
  // Dialog names are matched with their case: this one differs in its capitals, so no window is
  // added, though the log records the call.
  bridge.ShowDialog("Personal_Center", R"({"uid":789})");
  EXPECT_EQ(PersonalRegistry()->GetProductCount(kProduct), count);
  const std::wstring log = testsupport::DecodeUtf16Le(testsupport::ReadFile(base::testing::ProgramLogPath()));
  EXPECT_NE(log.find(L"WebBridge::ShowDialog DialogName: Personal_Center"), std::wstring::npos);
  EXPECT_NE(log.find(L"WebBridge::ShowDialog options: {bad"), std::wstring::npos);
  // Without a parent widget nothing opens.
  CWebBridge orphan(testsupport::UserServices(), nullptr);
  orphan.ShowDialog("personal_center", R"({"uid":999})");
  EXPECT_EQ(WindowOf(999), nullptr);
}

}  // namespace
