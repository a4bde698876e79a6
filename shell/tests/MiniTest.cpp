// Network-error banner, new-flash toast and the mini window's parts, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QStackedWidget>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <QFontMetrics>

#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "common/SerializeManager.h"
#include "common/TestHooks.h"
#include "mini/MiniSupport.h"
#include "mini/WavePlayer.h"
#include "shell/FrameWork.h"
#include "shell/NetworkErrorDialog.h"
#include "shell/TelegraphPopNew.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/settings/ShortCutKey.h"
#include "testsupport/QtWait.h"

using testsupport::QtWaitFor;

namespace {

// Primary screens that do not all start at the desktop's origin.
struct ScreenCase {
  const char* name;
  QRect geometry, available;
  int right, bottom;  // the screen's right edge, the work area's bottom edge
};
const ScreenCase kScreens[] = {
    {"at the origin, task bar below", QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1919, 1040},
    {"panel at the top", QRect(0, 0, 1920, 1080), QRect(0, 27, 1920, 1053), 1919, 1080},
    {"right of another screen", QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1400), 4479, 1400},
    {"below another screen", QRect(0, 1080, 1920, 1080), QRect(0, 1080, 1920, 1040), 1919, 2120},
    {"left of the origin", QRect(-1280, -200, 1280, 1024), QRect(-1280, -200, 1280, 984), -1, 784},
};

mini::ScreenAreas Areas(const ScreenCase& c) { return mini::ScreenAreas{c.geometry, c.available}; }

class NetworkErrorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    banner = CNetworkErrorDialog::GetInstance();
    banner->HideDialog();
  }
  void TearDown() override { banner->HideDialog(); }

  CNetworkErrorDialog* banner = nullptr;
};

// The light ink of a picture: its bounding box and how many rows hold some.
struct Ink {
  QRect box;
  int rows = 0;
};

Ink LightInk(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    bool row = false;
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) > 128 && qGray(p) > 180) {
        ink.box |= QRect(x, y, 1, 1);
        row = true;
      }
    }
    ink.rows += row ? 1 : 0;
  }
  return ink;
}

// Pictures that carry words carry them, not bars or digits: the ink of 14 px
// words stands ten rows and more, of a 16 px CJK mark twelve and more.
TEST(ShellPictures, PicturesWithWordsCarryGlyphsNotBarsOrDigits) {
  struct Case {
    const char* path;
    QSize size;
    int minWidth;
    int minRows;
  };
  std::vector<Case> cases = {
      {":/network/Resources/network/error_prompt.png", QSize(303, 32), 180, 10},
      {":/telegraph/Resources/telegraph/TelegraphPopLoGo.png", QSize(64, 16), 40, 8},
  };
  std::vector<std::string> columns;
  for (int i = 0; i <= 10; ++i) {
    columns.push_back(":/internalreference/Resources/internalreference/column_" + std::to_string(i) + ".png");
  }
  for (const std::string& column : columns) cases.push_back({column.c_str(), QSize(24, 24), 12, 12});
  for (const Case& c : cases) {
    const QImage image(QString::fromUtf8(c.path));
    ASSERT_FALSE(image.isNull()) << c.path;
    EXPECT_EQ(image.size(), c.size) << c.path;
    const Ink ink = LightInk(image);
    EXPECT_GE(ink.box.width(), c.minWidth) << c.path;
    EXPECT_GE(ink.rows, c.minRows) << c.path;
  }
}

TEST_F(NetworkErrorDialogTest, OneBannerPlacedAtTheScreensBottomRightCorner) {
  EXPECT_EQ(banner, CNetworkErrorDialog::GetInstance());
  EXPECT_EQ(banner->size(), QSize(400, 200));
  EXPECT_EQ(banner->objectName(), "NetworkErrorDialog");
  EXPECT_TRUE(banner->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(banner->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(banner->testAttribute(Qt::WA_ShowWithoutActivating));

  const QScreen* screen = QGuiApplication::primaryScreen();
  const int x = screen->geometry().right() - 400 + 2;
  const int workHeight = screen->availableGeometry().height();
  EXPECT_EQ(banner->StartPosition(), QPoint(x, workHeight));
  EXPECT_EQ(banner->EndPosition(), QPoint(x, workHeight - 200));

  auto* close = banner->findChild<QPushButton*>("NetworkErrorCloseButton");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->geometry(), QRect(366, 7, 24, 24));
}

TEST_F(NetworkErrorDialogTest, SlidesUpFromBelowTheWorkAreaInOneSecond) {
  banner->ShowDialog(mini::PrimaryScreen());
  EXPECT_TRUE(banner->isVisible());
  auto* slide = banner->findChild<QPropertyAnimation*>();
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->duration(), 20);  // 1000 ms scaled by 0.02
  EXPECT_EQ(slide->propertyName(), QByteArray("pos"));
  EXPECT_EQ(slide->startValue().toPoint(), banner->StartPosition());
  EXPECT_EQ(slide->endValue().toPoint(), banner->EndPosition());
  ASSERT_TRUE(QtWaitFor([&] { return banner->pos() == banner->EndPosition(); }));
  // The finished animation goes away with its deferred deletion.
  ASSERT_TRUE(QtWaitFor([&] { return banner->findChild<QPropertyAnimation*>() == nullptr; }));

  // The background picture's opaque part is the banner's outline, with the
  // close button and the error picture drawn on it.
  const QImage shot = banner->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(400, 200));
  EXPECT_NE(shot.pixelColor(200, 150), shot.pixelColor(52, 111));
}

TEST_F(NetworkErrorDialogTest, SlidesInAtTheCornerOfThePrimaryScreenWhereverItLies) {
  for (const ScreenCase& c : kScreens) {
    banner->ShowDialog(Areas(c));
    const int x = c.right - 400 + 2;
    EXPECT_EQ(banner->StartPosition(), QPoint(x, c.bottom)) << c.name;
    EXPECT_EQ(banner->EndPosition(), QPoint(x, c.bottom - 200)) << c.name;
    auto* slide = banner->findChild<QPropertyAnimation*>();
    ASSERT_NE(slide, nullptr) << c.name;
    EXPECT_EQ(slide->endValue().toPoint(), banner->EndPosition()) << c.name;
    banner->HideDialog();
  }
}

TEST_F(NetworkErrorDialogTest, ASecondShowRestartsTheSlideAndHidingStopsIt) {
  banner->ShowDialog(mini::PrimaryScreen());
  ASSERT_TRUE(QtWaitFor([&] { return banner->pos() != banner->StartPosition(); }));
  banner->ShowDialog(mini::PrimaryScreen());  // restarts from below the work area, one slide only
  const QList<QPropertyAnimation*> slides = banner->findChildren<QPropertyAnimation*>();
  ASSERT_EQ(slides.size(), 1);
  EXPECT_EQ(slides[0]->state(), QAbstractAnimation::Running);
  EXPECT_EQ(banner->pos(), banner->StartPosition());

  // Hidden (a good fetch) or closed mid-slide: nothing moves it any more.
  banner->HideDialog();
  EXPECT_TRUE(banner->findChildren<QPropertyAnimation*>().isEmpty());
  banner->ShowDialog(mini::PrimaryScreen());
  QTest::mouseClick(banner->findChild<QPushButton*>("NetworkErrorCloseButton"), Qt::LeftButton);
  EXPECT_TRUE(banner->findChildren<QPropertyAnimation*>().isEmpty());
}

TEST_F(NetworkErrorDialogTest, ClosedBannerStaysAwayUntilHidden) {
  banner->ShowDialog(mini::PrimaryScreen());
  QTest::mouseClick(banner->findChild<QPushButton*>("NetworkErrorCloseButton"), Qt::LeftButton);
  EXPECT_FALSE(banner->isVisible());
  EXPECT_TRUE(banner->IsDismissed());

  banner->ShowDialog(mini::PrimaryScreen());  // another failed fetch
  EXPECT_FALSE(banner->isVisible());

  banner->HideDialog();  // a fetch succeeded
  EXPECT_FALSE(banner->IsDismissed());
  EXPECT_FALSE(banner->isVisible());

  banner->ShowDialog(mini::PrimaryScreen());  // the next failure shows it again
  EXPECT_TRUE(banner->isVisible());
}

class TelegraphPopNewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::InitGuiThread();
    common::testing::ClearSettingsForTest();
    services.playSound = [this](const QString& path) { played.push_back(path); };
  }
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  LabelLink* Content(TelegraphPopNew* toast) {
    return toast->findChild<LabelLink*>("TelegraphPopShowContext");
  }

  std::vector<QString> played;
  shell::Services services = shell::FactoryServices();
};

TEST_F(TelegraphPopNewTest, SoundFollowsTheUsersSetting) {
  struct Case {
    const char* stored;  // nullptr: missing
    size_t sounds;
  } cases[] = {{nullptr, 1}, {"1", 1}, {"0", 0}};
  for (const Case& c : cases) {
    played.clear();
    common::testing::ClearSettingsForTest();
    if (c.stored) common::SinglePersistentInstance().SaveValue<bool>(L"0", L"SoundActive", c.stored[0] == '1');
    TelegraphPopNew toast(services, nullptr);
    EXPECT_EQ(played.size(), c.sounds) << (c.stored ? c.stored : "missing");
    if (!played.empty()) {
      EXPECT_TRUE(played[0].endsWith("sounds/news.wav")) << played[0].toStdString();
    }
  }
}

// A flash arriving while a menu is open (the K-line page's 显示 menu, say)
// leaves the menu open: its toast waits and shows, for its whole 8 s, once
// the menu is gone.  So
// the Esc that closes the menu is the menu's and never reaches the window's
// Esc shortcut (back to the page before).
TEST_F(TelegraphPopNewTest, AToastWaitsForAnOpenMenuWhoseEscStaysWithIt) {
  QStackedWidget pages;
  pages.addWidget(new QWidget);
  pages.addWidget(new QWidget);
  Fennimor::ShortCutKeyInit().AttachShortKey(
      Fennimor::SHORTCUTKEY_ESCAPE, &pages, [&pages](bool) { pages.setCurrentIndex(1); }, Qt::WindowShortcut);
  pages.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
  QApplication::setActiveWindow(&pages);
  auto* menu = new QMenu(&pages);
  menu->addAction(QStringLiteral("十字线"));
  menu->popup(pages.mapToGlobal(QPoint(10, 10)));
  ASSERT_EQ(QApplication::activePopupWidget(), menu);

  QPointer<TelegraphPopNew> toast = new TelegraphPopNew(services, nullptr);
  toast->SetDelayTime(0);
  toast->SetContent(shelltest::Flash(1, 1700000000, L"flash"));
  toast->show();
  EXPECT_TRUE(menu->isVisible()) << "the toast closed the menu";
  EXPECT_FALSE(toast->isVisible());
  EXPECT_FALSE(toast->StayTimer().isActive()) << "its time runs from when it shows";

  // The user's Esc goes to the open menu, or to the window when none is.
  QWidget* target = QApplication::activePopupWidget();
  if (!target) {
    target = &pages;
    QApplication::setActiveWindow(&pages);
  }
  QTest::keyClick(target, Qt::Key_Escape);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(pages.currentIndex(), 0) << "the Esc went back a page";
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return toast && toast->isVisible(); }));
  EXPECT_TRUE(toast->StayTimer().isActive());
  QMetaObject::invokeMethod(toast, "TimeOutSlots");
  Fennimor::ShortCutKeyInit().DetachShortKey(&pages);
}

TEST_F(TelegraphPopNewTest, SlidesUpAtTheCornerAndClosesAfterEightSeconds) {
  QPointer<TelegraphPopNew> toast = new TelegraphPopNew(services, nullptr);
  EXPECT_EQ(toast->size(), QSize(240, 180));
  EXPECT_TRUE(toast->windowFlags() & Qt::WindowStaysOnTopHint);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int x = screen->geometry().bottomRight().x() - 240 - 14;
  const int h = screen->availableGeometry().height();
  EXPECT_EQ(toast->StartPoint(), QPoint(x, h + 180 + 14));
  EXPECT_EQ(toast->EndPoint(), QPoint(x, h - 180 - 14));
  EXPECT_EQ(toast->pos(), toast->StartPoint());

  toast->SetDelayTime(0);
  toast->SetContent(shelltest::Flash(1, 1700000000, L"a <b>plain</b> flash"));
  // The content starts the stay. Checked before the show: on a loaded
  // machine the stay was seen stopped right after it.
  EXPECT_EQ(toast->StayTimer().interval(), 160);  // 8000 ms scaled by 0.02
  EXPECT_TRUE(toast->StayTimer().isActive());
  toast->show();
  auto* slide = toast->findChild<QPropertyAnimation*>();
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->duration(), 60);  // 3000 ms scaled by 0.02
  EXPECT_EQ(slide->endValue().toPoint(), toast->EndPoint());
  // Shown as text: the markup of the flash is escaped.
  EXPECT_TRUE(Content(toast)->text().contains("&lt;b&gt;plain&lt;/b&gt;"));
  EXPECT_EQ(Content(toast)->property("WidgetState").toString(), "");

  // The pointer resting on it holds the stay timer; leaving starts it again.
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(toast, &enter);
  EXPECT_FALSE(toast->StayTimer().isActive());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(toast, &leave);
  EXPECT_TRUE(toast->StayTimer().isActive());

  QMetaObject::invokeMethod(toast, "TimeOutSlots");
  EXPECT_FALSE(toast && toast->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(toast.isNull());
}

TEST_F(TelegraphPopNewTest, RestsAtTheCornerOfThePrimaryScreenWhereverItLies) {
  for (const ScreenCase& c : kScreens) {
    services.primaryScreen = [c] { return Areas(c); };
    TelegraphPopNew toast(services, nullptr);
    const int x = c.right - 240 - 14;
    EXPECT_EQ(toast.StartPoint(), QPoint(x, c.bottom + 180 + 14)) << c.name;
    EXPECT_EQ(toast.EndPoint(), QPoint(x, c.bottom - 180 - 14)) << c.name;
    EXPECT_EQ(toast.pos(), toast.StartPoint()) << c.name;
  }
}

TEST_F(TelegraphPopNewTest, ItRestsClearOfTheTrayMessagePopup) {
  const struct {
    QRect popup;
    int endY;  // where the toast comes to rest
  } cases[] = {
      {QRect(), 1080 - 180 - 14},                                // no popup
      {QRect(1600, 880, 300, 160), 880 - 180 - 14},             // over the toast's corner
      {QRect(10, 880, 300, 160), 1080 - 180 - 14},              // elsewhere on the screen
  };
  services.primaryScreen = [] { return shell::ScreenAreas{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)}; };
  for (const auto& c : cases) {
    services.trayPopup = [c] { return c.popup; };
    TelegraphPopNew toast(services, nullptr);
    toast.SetContent(shelltest::Flash(4, 1700000000));
    // The pointer resting on it holds the stay, which would otherwise close
    // (and delete) the toast before a slow machine sees it at rest.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&toast, &enter);
    ASSERT_FALSE(toast.StayTimer().isActive());
    ASSERT_TRUE(QtWaitFor([&] { return toast.pos() == toast.EndPoint(); })) << c.popup.y();
    EXPECT_EQ(toast.pos().y(), c.endY) << c.popup.y();
    EXPECT_FALSE(toast.frameGeometry().intersects(c.popup)) << c.popup.y();
  }
}

TEST_F(TelegraphPopNewTest, MarkedFlashTakesTheTagStateAndLongTextIsElided) {
  QPointer<TelegraphPopNew> toast = new TelegraphPopNew(services, nullptr);
  TelegraphItem item = shelltest::Flash(2, 1700000000, std::wstring(400, L'x'));
  item.recommend = true;
  toast->SetContent(item);
  EXPECT_EQ(Content(toast)->property("WidgetState").toString(), "tag");
  QFont font("微软雅黑");
  font.setPixelSize(14);
  const QString shown = QTextDocumentFragment::fromHtml(Content(toast)->text()).toPlainText();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown), 848);
  delete toast;
}

TEST_F(TelegraphPopNewTest, ClickingTheTextAsksForTheMiniWindowAndCloses) {
  QPointer<TelegraphPopNew> toast = new TelegraphPopNew(services, nullptr);
  toast->SetContent(shelltest::Flash(3, 1700000000));
  toast->show();
  QSignalSpy spy(toast.data(), &TelegraphPopNew::ShowMiniWidget);
  emit Content(toast)->ClickLabel();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_TRUE(spy.at(0).at(0).toBool());
  EXPECT_FALSE(toast && toast->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(toast.isNull());
}

// Where no sound server runs, the sound backend's complaint reaches the
// terminal once, and flashes stay silent from then on.
QStringList g_terminal;

TEST(WavePlayer, TheMissingSoundServerIsToldOnce) {
  g_terminal.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { g_terminal << text; });
  mini::QuietSoundServerNoise();
  for (int i = 0; i < 3; ++i) {
    qWarning("PulseAudioService: pa_context_connect() failed");
    qWarning("another warning %d", i);
  }
  mini::PlayWave(QStringLiteral("/nowhere/news.wav"));
  qWarning("PulseAudioService: pa_context_connect() failed");
  qInstallMessageHandler(previous);
  EXPECT_EQ(g_terminal.filter(QStringLiteral("PulseAudioService")).size(), 1) << g_terminal.join('|').toStdString();
  EXPECT_EQ(g_terminal.filter(QStringLiteral("another warning")).size(), 3);
  EXPECT_TRUE(mini::NoSoundServer());
}

}  // namespace

