// Network-error banner, new-flash toast and the mini window's parts, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "shell/NetworkErrorDialog.h"
#include "testsupport/QtWait.h"

using testsupport::QtWaitFor;

namespace {

class NetworkErrorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    banner = CNetworkErrorDialog::GetInstance();
    banner->HideDialog();
  }
  void TearDown() override { banner->HideDialog(); }

  CNetworkErrorDialog* banner = nullptr;
};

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
  banner->ShowDialog();
  EXPECT_TRUE(banner->isVisible());
  auto* slide = banner->findChild<QPropertyAnimation*>();
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->duration(), 1000);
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

TEST_F(NetworkErrorDialogTest, ClosedBannerStaysAwayUntilHidden) {
  banner->ShowDialog();
  QTest::mouseClick(banner->findChild<QPushButton*>("NetworkErrorCloseButton"), Qt::LeftButton);
  EXPECT_FALSE(banner->isVisible());
  EXPECT_TRUE(banner->IsDismissed());

  banner->ShowDialog();  // another failed fetch
  EXPECT_FALSE(banner->isVisible());

  banner->HideDialog();  // a fetch succeeded
  EXPECT_FALSE(banner->IsDismissed());
  EXPECT_FALSE(banner->isVisible());

  banner->ShowDialog();  // the next failure shows it again
  EXPECT_TRUE(banner->isVisible());
}

}  // namespace
