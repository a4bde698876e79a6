// The article window: one free-standing window for the process, its title
// bar, closing, placement and the painted shadow; the embedded panel.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebView>

#include "common/Singleton.h"
#include "testsupport/QtWait.h"
#include "testsupport/UserServices.h"
#include "widgets/framework/Compositor.h"
#include "widgets/web/CWebLocalView.h"
#include "widgets/web/WebWidget.h"

namespace {

const wchar_t kName[] = L"CWebLocalView";

common::TProductLazyFactorys* Registry() {
  return pattern::CSingleton<common::CSingletonMgr>::GetInstance()->GetProductLazyFactorys();
}

CWebLocalView* TheWindow() {
  auto& list = Registry()->Products()[kName];
  return list.empty() ? nullptr : dynamic_cast<CWebLocalView*>(list.front().product);
}

QString PageOf(CWebLocalView* view) { return view->findChild<WebWidget*>("WebWidget")->Url(); }

// Pages the window may show without a service: the local F10 page (no
// symbol, so it asks nothing).
QString Page(const char* query) { return QString("qrc:///webpage/Resources/webpage/F10/index.html?") + query; }

struct ArticleWindow : ::testing::Test {
  void TearDown() override { Registry()->ClearAll(); }
};

TEST_F(ArticleWindow, OneWindowServesEveryArticle) {
  CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), Page("a"), "2024-01-02  09:30", nullptr);
  CWebLocalView* first = TheWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), QStringLiteral("文章详情"));
  EXPECT_EQ(first->findChild<QLabel*>("ReviewDate")->text(), "2024-01-02  09:30");

  const QString second = Page("b");
  CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), second, "2024-01-03  10:00", nullptr);
  EXPECT_EQ(Registry()->GetProductCount(kName), 1);
  EXPECT_EQ(TheWindow(), first);
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return PageOf(first) == second; })) << PageOf(first).toStdString();
  EXPECT_EQ(first->findChild<QLabel*>("ReviewDate")->text(), "2024-01-03  10:00");
}

// A server's address the view would refuse (a file, a local page) opens no
// window, and an open one keeps its page.
TEST_F(ArticleWindow, AnAddressTheViewRefusesOpensNothing) {
  for (const char* url : {"file:///proc/self/cwd/registry.ini", "qrc:///a.html", "data:text/html,x", ""}) {
    CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), url, "t", nullptr);
    EXPECT_EQ(Registry()->GetProductCount(kName), 0) << url;
  }
  CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), Page("a"), "t", nullptr);
  CWebLocalView* view = TheWindow();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return PageOf(view) == Page("a"); }));
  view->hide();
  CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), "file:///etc/passwd", "2024-01-03  10:00", nullptr);
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(PageOf(view), Page("a"));
  EXPECT_EQ(view->findChild<QLabel*>("ReviewDate")->text(), "t");
}

// An outside page (no service host's) opens in the desktop's browser, once,
// and no article window opens or changes for it.
TEST_F(ArticleWindow, AnOutsideAddressOpensInTheDesktopsBrowser) {
  std::vector<QUrl> opened;
  shell::Services services = testsupport::UserServices();
  services.openUrl = [&opened](const QUrl& url) { opened.push_back(url); };
  const QString outside = "http://localhost:1/article/1";
  CWebLocalView::CreateWebLoaclView(services, outside, "t", nullptr);
  EXPECT_EQ(Registry()->GetProductCount(kName), 0);
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl(outside)});

  CWebLocalView::CreateWebLoaclView(services, Page("a"), "t", nullptr);
  CWebLocalView* view = TheWindow();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return PageOf(view) == Page("a"); }));
  view->hide();
  CWebLocalView::CreateWebLoaclView(services, outside, "2024-01-03  10:00", nullptr);
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(PageOf(view), Page("a"));
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ArticleWindow, PlacedOnTheWidgetsScreenOrLeftWhereItIs) {
  CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), Page("a"), "t", nullptr);
  CWebLocalView* view = TheWindow();
  ASSERT_NE(view, nullptr);
  view->move(123, 45);
  const QPoint before = view->pos();
  CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), Page("b"), "t", nullptr);
  EXPECT_EQ(view->pos(), before);

  QWidget anchor;
  anchor.setGeometry(10, 10, 50, 50);
  anchor.show();
  CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), Page("c"), "t", &anchor);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_LE((view->frameGeometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(ArticleWindow, MinimisedWindowIsRestored) {
  CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), Page("a"), "t", nullptr);
  CWebLocalView* view = TheWindow();
  view->showMinimized();
  ASSERT_TRUE(view->isMinimized());
  CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), Page("b"), "t", nullptr);
  EXPECT_FALSE(view->isMinimized());
  EXPECT_TRUE(view->isVisible());
}

TEST_F(ArticleWindow, CloseButtonHidesWithoutQuitting) {
  CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), Page("a"), "t", nullptr);
  CWebLocalView* view = TheWindow();
  EXPECT_FALSE(view->testAttribute(Qt::WA_QuitOnClose));
  EXPECT_TRUE(view->windowFlags().testFlag(Qt::FramelessWindowHint));
  QSignalSpy last(qApp, &QGuiApplication::lastWindowClosed);
  QSignalSpy hidden(view, &CWebLocalView::hideWidget);
  view->findChild<QPushButton*>("ButtonClose")->click();
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(hidden.count(), 0);
  EXPECT_EQ(TheWindow(), view);  // still the process's window
  QCoreApplication::processEvents();
  EXPECT_EQ(last.count(), 0);
}

TEST_F(ArticleWindow, AnotherProductUnderTheKeyIsLeftAlone) {
  struct Other : IProduct {
    explicit Other(void*) {}
  };
  Registry()->GetProduct<Other>(kName, kName);
  CWebLocalView::CreateWebLoaclView(testsupport::UserServices(), Page("a"), "t", nullptr);
  EXPECT_EQ(Registry()->GetProductCount(kName), 1);
  EXPECT_EQ(TheWindow(), nullptr);
}

TEST_F(ArticleWindow, TitleBarAndShadowAsDrawn) {
  CWebLocalView view(testsupport::UserServices());
  view.resize(500, 400);
  view.SetTitleTime("2024-01-02  09:30");
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  auto* title = view.findChild<QWidget*>("WidgetTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->height(), 32);
  EXPECT_EQ(title->geometry().topLeft(), QPoint(22, 22));
  EXPECT_EQ(view.findChild<QPushButton*>("ButtonClose")->size(), QSize(18, 18));

  const QImage image = view.grab().toImage();
  // Rings darken towards the content (antialiased lines share pixels with
  // their neighbours, so each pixel is near its ring's alpha).
  struct Case {
    int x;
    int alpha;
  } rings[] = {{1, 1}, {5, 6}, {10, 25}, {15, 58}, {21, 96}};
  int previous = 0;
  for (const Case& c : rings) {
    const QColor pixel = image.pixelColor(c.x, 200);
    EXPECT_NEAR(pixel.alpha(), c.alpha, 8) << c.x;
    EXPECT_GT(pixel.alpha(), previous) << c.x;
    EXPECT_EQ(pixel.red(), 0) << c.x;
    previous = pixel.alpha();
  }
  EXPECT_EQ(image.pixelColor(0, 200).alpha(), 0);
}

// Without a compositor the translucent margin would show black: the window
// is its body alone, opaque to the edge.
TEST_F(ArticleWindow, ShadowMarginOnlyWithACompositor) {
  struct Case {
    const char* compositor;
    int margin;
  } cases[] = {{"1", 22}, {"0", 0}};
  for (const Case& c : cases) {
    qputenv("QUORVANE_COMPOSITOR", c.compositor);
    EXPECT_EQ(fennimor::CompositorRunning(), c.margin > 0) << c.compositor;
    CWebLocalView view(testsupport::UserServices());
    view.resize(500, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.findChild<QWidget*>("WidgetTitle")->geometry().topLeft(), QPoint(c.margin, c.margin))
        << c.compositor;
    const QImage image = view.grab().toImage();
    for (const QPoint& at : {QPoint(0, 200), QPoint(250, image.height() - 1), QPoint(image.width() - 1, 200)}) {
      // The shadow's outermost ring is all but transparent.
      const int alpha = image.pixelColor(at).alpha();
      if (c.margin > 0) {
        EXPECT_LE(alpha, 8) << c.compositor << " at " << at.x() << "," << at.y();
      } else {
        EXPECT_EQ(alpha, 255) << c.compositor << " at " << at.x() << "," << at.y();
      }
    }
  }
  qunsetenv("QUORVANE_COMPOSITOR");
}

TEST_F(ArticleWindow, EmbeddedPanelOnlyAsksToBeHidden) {
  QWidget owner;
  auto* panel = new CWebLocalView(testsupport::UserServices(), false, &owner);
  owner.resize(300, 300);
  panel->resize(300, 300);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  EXPECT_EQ(panel->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
  QSignalSpy hidden(panel, &CWebLocalView::hideWidget);
  panel->findChild<QPushButton*>("ButtonClose")->click();
  EXPECT_EQ(hidden.count(), 1);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->findChild<QWidget*>("WidgetTitle")->geometry().topLeft(), QPoint(0, 0));  // no shadow margin
}

}  // namespace
