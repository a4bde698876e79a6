// The tray icon over a backend that records what the notification area
// would show: menu, blinking, tool tips, clicks, hover and balloons.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>
#include <QTest>
#include <vector>

#include "base/TimeScale.h"
#include "platform/Registry.h"
#include "testsupport/QtWait.h"
#include "widgets/controls/CActionItem.h"
#include "widgets/framework/SystemTrayIcon.h"

namespace {

using namespace std::chrono_literals;

struct Recorded {
  int adds = 0;
  int removes = 0;
  std::vector<std::pair<qint64, bool>> icons;  // (ms since start, shown)
  QString toolTip;
  QStringList balloons;
  QRect geometry;
  int geometryAsked = 0;  // one a round of the hover check
  QElapsedTimer clock;
};

class RecordingBackend : public CTrayBackend {
 public:
  explicit RecordingBackend(Recorded* record) : m_record(record) { m_record->clock.start(); }
  bool Add(const QIcon&, const QString& toolTip) override {
    ++m_record->adds;
    m_record->toolTip = toolTip;
    return true;
  }
  bool SetIcon(const QIcon& icon) override {
    m_record->icons.emplace_back(m_record->clock.elapsed(), !icon.isNull());
    return true;
  }
  bool SetToolTip(const QString& toolTip) override {
    m_record->toolTip = toolTip;
    return true;
  }
  bool ShowMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon icon,
                   int timeoutMs) override {
    m_record->balloons << QString("%1|%2|%3|%4").arg(title).arg(message).arg(int(icon)).arg(timeoutMs);
    return true;
  }
  void Remove() override { ++m_record->removes; }
  QRect Geometry() const override {
    ++m_record->geometryAsked;
    return m_record->geometry;
  }
  void Click(QSystemTrayIcon::ActivationReason reason) { emit Activated(reason); }

 private:
  Recorded* m_record;
};

QIcon AppIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  return QIcon(pixmap);
}

// The tray's periods run under QUORVANE_TIME_SCALE=0.1 (framework.cmake):
// the blink's 400 ms are 40 ms, the hover check's round 100 ms.
constexpr qint64 kBlinkMs = 40;

class SystemTrayTest : public ::testing::Test {
 protected:
  // Runs events until the hover check has done `rounds` more rounds: time
  // for many blinks, measured by the tray's own timer, not by the clock.
  void WaitHoverRounds(int rounds) {
    const int target = record.geometryAsked + rounds;
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return record.geometryAsked >= target; }));
  }
  // The same span where the check does not run (no blinking): as many of
  // its periods, counted by a timer of the test's with its interval.
  void WaitHoverPeriods(int periods) {
    QTimer beat;
    int beats = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++beats; });
    beat.start(static_cast<int>(base::ScaledMs(1000).count()));
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return beats >= periods; }));
  }

  void SetUp() override {
    auto owned = std::make_unique<RecordingBackend>(&record);
    backend = owned.get();
    tray = std::make_unique<CSystemTrayIcon>(AppIcon(), nullptr, std::move(owned));
    tray->Show();
  }
  void TearDown() override {
    tray.reset();
    EXPECT_EQ(record.removes, 1);
  }
  Recorded record;
  RecordingBackend* backend = nullptr;
  std::unique_ptr<CSystemTrayIcon> tray;
};

TEST_F(SystemTrayTest, MenuHoldsTheEntriesInOrderWithOneSeparator) {
  CTrayMenu* menu = tray->Menu();
  EXPECT_EQ(menu->objectName(), "TrayMenu");
  EXPECT_TRUE(menu->styleSheet().startsWith("QMenu#TrayMenu{margin: 0px;}"));
  QStringList seen;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      seen << "|";
      continue;
    }
    auto* item = qobject_cast<CActionItem*>(action);
    ASSERT_NE(item, nullptr);
    auto* content = static_cast<CActionContentWidget*>(item->contentWidget());
    seen << content->GetContentText();
  }
  EXPECT_EQ(seen, (QStringList{"意见反馈", "打开主界面", "打开mini界面", "|", "切换账号", "退出"}));
  auto* quit = static_cast<CActionItem*>(menu->actions().last());
  EXPECT_EQ(quit->contentWidget()->toolTip(), "<p style = 'color:balck;font-size:12px;'>点击退出Quorvane");
  EXPECT_TRUE(quit->contentWidget()->styleSheet().contains(":/trayIcon/Resources/trayIcon/quit_hover.png"));
  EXPECT_EQ(record.adds, 1);
  tray->Show();
  EXPECT_EQ(record.adds, 1);  // once
}

TEST_F(SystemTrayTest, RemoveTakesTheIconOutOnceAndAtOnce) {
  tray->Remove();
  EXPECT_EQ(record.removes, 1);
  EXPECT_FALSE(tray->IsShown());
  tray->Remove();
  EXPECT_EQ(record.removes, 1);
  // Destroying it (TearDown) removes nothing more.
}

TEST_F(SystemTrayTest, EntriesEmitTheirSignals) {
  struct Case {
    int index;
    const char* signal;
  };
  const Case cases[] = {{0, SIGNAL(OpenFeedback())},
                        {1, SIGNAL(ShowMainWidget())},
                        {2, SIGNAL(ShowMiniWidget())},
                        {4, SIGNAL(SwitchAccount())},
                        {5, SIGNAL(AppQuit())}};
  for (const Case& c : cases) {
    QSignalSpy spy(tray.get(), c.signal);
    tray->Menu()->actions()[c.index]->trigger();
    EXPECT_EQ(spy.count(), 1) << c.signal;
  }
  QAction* added = tray->AddAction("More", QIcon());
  EXPECT_EQ(tray->Menu()->actions().last(), added);
}

TEST_F(SystemTrayTest, BlinkingTogglesEvery400MsAndStoppingRestoresIconAndToolTip) {
  tray->SetToolTips("before");
  const qint64 started = record.clock.elapsed();
  tray->SetWaverable(true);
  EXPECT_TRUE(tray->IsBlinking());
  EXPECT_EQ(record.toolTip, "");
  // Three toggles and blank now (a slow machine may have seen more).
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return record.icons.size() >= 3 && !tray->IsIconShown(); }));
  EXPECT_FALSE(record.icons[0].second);
  EXPECT_TRUE(record.icons[1].second);
  EXPECT_FALSE(record.icons[2].second);
  // The timer keeps its beat: after a late toggle the next one may follow
  // sooner, so "never early" is counted from the start (a coarse timer may
  // run up to 5% and a rounded-off millisecond early each round).
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_GE(record.icons[i].first - started, (kBlinkMs - kBlinkMs / 20 - 1) * qint64(i + 1) - 5) << i;
  }
  // Stop while blank: the icon comes back with the version in the tip.
  ASSERT_FALSE(tray->IsIconShown());
  tray->SetWaverable(false);
  EXPECT_FALSE(tray->IsBlinking());
  EXPECT_TRUE(tray->IsIconShown());
  EXPECT_TRUE(record.icons.back().second);
  EXPECT_EQ(record.toolTip, QString("QuorvaneV2.2.1"));
  const std::size_t settled = record.icons.size();
  WaitHoverPeriods(3);
  EXPECT_EQ(record.icons.size(), settled);
}

TEST_F(SystemTrayTest, EnterPausesTheBlinkAndLeaveResumesIt) {
  tray->SetWaverable(true);
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(tray.get(), &enter);
  WaitHoverRounds(3);
  EXPECT_TRUE(record.icons.empty());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(tray.get(), &leave);
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return !record.icons.empty(); }));
}

TEST_F(SystemTrayTest, ToolTipIsCutTo127Characters) {
  const QString longTip(200, QChar(0x4e2d));
  EXPECT_TRUE(tray->SetToolTips(longTip));
  EXPECT_EQ(record.toolTip.size(), 127);
  EXPECT_EQ(record.toolTip, longTip.left(127));
  EXPECT_EQ(tray->GetToolTips(), longTip);
}

TEST_F(SystemTrayTest, ClicksByReasonAndBlinking) {
  QSignalSpy last(tray.get(), &CSystemTrayIcon::PopLastMessage);
  QSignalSpy dbl(tray.get(), &CSystemTrayIcon::DblClickTray);
  backend->Click(QSystemTrayIcon::Trigger);
  EXPECT_EQ(last.count(), 0);
  tray->SetWaverable(true);
  backend->Click(QSystemTrayIcon::Trigger);
  EXPECT_EQ(last.count(), 1);
  backend->Click(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(dbl.count(), 1);
  QSignalSpy main(tray.get(), &CSystemTrayIcon::ShowMainWidget);
  emit backend->MessageClicked();
  EXPECT_EQ(main.count(), 1);
}

// The entry under the pointer takes its hover look as the pointer enters,
// and its tip is readable: dark text on a light tip.
TEST_F(SystemTrayTest, MenuEntryUnderThePointerLightsUpAndItsTipIsReadable) {
  // The client's skin, whose tips are near-black.
  QFile skin(":/skins/Resources/classic_skin.qss");
  ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
  qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
  QCursor::setPos(100, 100);
  backend->Click(QSystemTrayIcon::Context);
  CTrayMenu* menu = tray->Menu();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return menu->isVisible(); }));
  const QList<CActionContentWidget*> entries = menu->findChildren<CActionContentWidget*>();
  ASSERT_EQ(entries.size(), 5);
  CActionContentWidget* entry = entries.at(1);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return entry->property("MouseHover").isValid(); }));
  EXPECT_FALSE(entry->property("MouseHover").toBool());
  QCursor::setPos(entry->mapToGlobal(entry->rect().center()));
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(entry, &enter);
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return entry->property("MouseHover").toBool(); }));

  QHelpEvent help(QEvent::ToolTip, entry->rect().center(), entry->mapToGlobal(entry->rect().center()));
  QApplication::sendEvent(entry, &help);
  QWidget* tip = nullptr;
  ASSERT_TRUE(testsupport::QtWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
        }
        return tip != nullptr;
      },
      2s));
  const QImage image = tip->grab().toImage();
  EXPECT_GT(qGray(image.pixel(3, 3)), 200);
  QToolTip::hideText();
  menu->hide();
  qApp->setStyleSheet(QString());
}

TEST_F(SystemTrayTest, RightClickShowsTheMenuKeptOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  struct Case {
    QPoint click;
    bool shiftedLeft;
    bool shiftedUp;
  };
  const Case cases[] = {{QPoint(100, 100), false, false},
                        {QPoint(screen.right() - 10, 10), true, false},
                        {QPoint(100, screen.bottom() - 10), false, true}};
  for (const Case& c : cases) {
    QCursor::setPos(c.click);
    ASSERT_EQ(QCursor::pos(), c.click);
    QSignalSpy popup(tray.get(), &CSystemTrayIcon::ShowPopupWidget);
    backend->Click(QSystemTrayIcon::Context);
    CTrayMenu* menu = tray->Menu();
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return menu->isVisible(); }));
    ASSERT_EQ(popup.count(), 1);
    EXPECT_EQ(popup.at(0).at(0).toPoint(), c.click);
    EXPECT_FALSE(popup.at(0).at(1).toBool());
    const QPoint expected(c.click.x() - (c.shiftedLeft ? menu->width() : 0),
                          c.click.y() - (c.shiftedUp ? menu->height() : 0));
    EXPECT_EQ(menu->pos(), expected) << c.click.x() << "," << c.click.y();
    menu->hide();
  }
}

TEST_F(SystemTrayTest, HoverPopsUpWhileBlinkingAndLeaveFollows) {
  record.geometry = QRect(300, 200, 20, 20);
  QCursor::setPos(10, 10);
  tray->SetWaverable(true);
  QSignalSpy popup(tray.get(), &CSystemTrayIcon::ShowPopupWidget);
  QCursor::setPos(305, 205);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return popup.count() >= 1; }));
  EXPECT_EQ(popup.at(0).at(0).toPoint(), QPoint(310, 210));  // the icon's centre
  EXPECT_TRUE(popup.at(0).at(1).toBool());
  QCursor::setPos(10, 10);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return popup.count() >= 2; }));
  EXPECT_FALSE(popup.at(1).at(1).toBool());
}

TEST_F(SystemTrayTest, HoverWithoutBlinkingPopsNothingUp) {
  record.geometry = QRect(300, 200, 20, 20);
  QSignalSpy popup(tray.get(), &CSystemTrayIcon::ShowPopupWidget);
  QCursor::setPos(310, 210);
  WaitHoverPeriods(2);
  EXPECT_EQ(popup.count(), 0);
}

// Hover matters only while the icon blinks: the check runs then, and after
// the blinking until the pointer is off the icon, so a hover pop-up still
// gets its leave; otherwise it does not wake the GUI thread at all.
TEST_F(SystemTrayTest, HoverCheckRunsWhileBlinkingAndUntilTheLeave) {
  record.geometry = QRect(300, 200, 20, 20);
  QCursor::setPos(10, 10);
  WaitHoverPeriods(2);
  EXPECT_EQ(record.geometryAsked, 0);
  QSignalSpy popup(tray.get(), &CSystemTrayIcon::ShowPopupWidget);
  tray->SetWaverable(true);
  WaitHoverRounds(1);
  QCursor::setPos(305, 205);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return popup.count() >= 1; }));
  tray->SetWaverable(false);  // the messages were read in the pop-up
  WaitHoverRounds(2);
  EXPECT_EQ(popup.count(), 1);
  QCursor::setPos(10, 10);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return popup.count() >= 2; }));
  EXPECT_FALSE(popup.at(1).at(1).toBool());
  const int asked = record.geometryAsked;
  WaitHoverPeriods(2);
  EXPECT_EQ(record.geometryAsked, asked);
}

// A second start of the blinking replaces the first one's timer: after the
// stop no timer of the icon's is left running.
TEST_F(SystemTrayTest, StartingTheBlinkTwiceLeavesNoTimerAfterTheStop) {
  struct TimerCount : QObject {
    int timers = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Timer) ++timers;
      return false;
    }
  } count;
  tray->installEventFilter(&count);
  tray->SetWaverable(true);
  tray->SetWaverable(true);
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return record.icons.size() >= 2; }));
  tray->SetWaverable(false);
  count.timers = 0;
  WaitHoverPeriods(2);  // five blink periods
  EXPECT_EQ(count.timers, 0);
}

// The tracker's rounds, one cursor position each.
class CountingTrayPos : public CMsgTrayPos {
 public:
  explicit CountingTrayPos(QRect rect) : CMsgTrayPos([rect] { return rect; }) {
    SetTarget([this] { events += "H"; }, [this] { events += "L"; });
  }
  QString events;
};

TEST(TrayPosTest, HoverOnceOnEnteringAndLeaveOnceOnLeaving) {
  struct Case {
    QRect icon;
    std::vector<QPoint> cursor;
    const char* events;
  };
  const Case cases[] = {
      {QRect(0, 0, 10, 10), {{5, 5}, {6, 6}, {5, 5}, {50, 50}, {60, 60}}, "HL"},
      {QRect(0, 0, 10, 10), {{50, 50}, {5, 5}, {50, 50}, {5, 5}}, "HLH"},
      {QRect(), {{0, 0}, {5, 5}}, ""},  // the desktop does not tell where the icon is
  };
  for (const Case& c : cases) {
    CountingTrayPos tracker(c.icon);
    for (const QPoint& p : c.cursor) tracker.Check(p);
    EXPECT_EQ(tracker.events, c.events);
  }
  // Without a target nothing is called.
  CMsgTrayPos silent([] { return QRect(0, 0, 10, 10); });
  silent.Check(QPoint(1, 1));
  EXPECT_TRUE(silent.IsHovering());
}

TEST_F(SystemTrayTest, NoIconRectangleMeansNoHover) {
  tray->SetWaverable(true);
  QSignalSpy popup(tray.get(), &CSystemTrayIcon::ShowPopupWidget);
  QCursor::setPos(0, 0);
  WaitHoverRounds(2);
  EXPECT_EQ(popup.count(), 0);
}

TEST_F(SystemTrayTest, BalloonsFollowTheExplorerSetting) {
  const std::wstring key = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
  const QString longText(300, 'm');
  const QString longTitle(100, 't');
  EXPECT_TRUE(tray->ShowMessage(longTitle, longText, QSystemTrayIcon::Warning, 3000));  // absent: on
  ASSERT_EQ(record.balloons.size(), 1);
  EXPECT_EQ(record.balloons[0], QString("%1|%2|2|3000").arg(longTitle.left(63)).arg(longText.left(255)));
  ASSERT_TRUE(platform::registry::SetInt64(key, L"EnableBalloonTips", 0));
  EXPECT_FALSE(tray->ShowMessage("t", "m", QSystemTrayIcon::Information, 1000));
  EXPECT_EQ(record.balloons.size(), 1);
  ASSERT_TRUE(platform::registry::SetInt64(key, L"EnableBalloonTips", 1));
  EXPECT_TRUE(tray->ShowMessage("t", "m", QSystemTrayIcon::Information, 1000));
  EXPECT_EQ(record.balloons.size(), 2);
}

}  // namespace
