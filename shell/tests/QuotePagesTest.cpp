// The quote pages in the main window against the local service, signed in
// (offscreen): built on their first showing, the quotation page's double
// clicks and the quick search open the stock-detail page, leaving a page
// hides the F10 window.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStackedLayout>
#include <QStackedWidget>

#include <atomic>

#include "MainWindowFixture.h"
#include "base/ProgramLog.h"
#include "marketviews/ExtraneousInfoToolBar.h"
#include "marketviews/OptionalStockWidget.h"
#include "marketviews/QuickSearchStock.h"
#include "marketviews/StockF10Dialog.h"
#include "marketviews/StockQuotationWidget.h"
#include "shell/NavigationPanel.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/StockCommon.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/QtWait.h"
#include "testsupport/Recorder.h"
#include "testsupport/ServiceEnvironment.h"
#include "testsupport/UserSession.h"

namespace {

using testsupport::QtWaitFor;

class QuotePagesEnvironment : public testsupport::ServiceEnvironment {
 public:
  void SetUp() override {
    ServiceEnvironment::SetUp();
    shelltest::InitGuiThread();
    InitLog(L"Hollorin", L"Quorvane", L"quotepagestest");
    std::atomic<bool> ready{false};
    GetStockCommon()->Init([&ready](bool) { ready = true; });
    ASSERT_TRUE(QtWaitFor([&] { return ready.load(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(GetCurrentStock()->Init());
    ASSERT_TRUE(testsupport::SignIn(100005));
  }
  void TearDown() override {
    DestroyStockMarket();
    DestroyUserCenter();
    ServiceEnvironment::TearDown();
    CloseProgramLog();
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QuotePagesEnvironment);

class QuotePages : public shelltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    window = Window();
    window->show();
    quotation = window->findChild<StockQuotationWidget*>();
    optional = window->findChild<OptionalStockWidget*>();
    ASSERT_NE(nullptr, quotation);
    ASSERT_NE(nullptr, optional);
  }
  CQuorvaMainWindow* window = nullptr;
  StockQuotationWidget* quotation = nullptr;
  OptionalStockWidget* optional = nullptr;
};

TEST_F(QuotePages, PagesAreBuiltOnTheirFirstShowing) {
  const int lines = testsupport::CountInLog(L"报价页面构造时长:");
  EXPECT_EQ(nullptr, quotation->Stack());
  window->Navigation()->SelectPage(3);
  ASSERT_NE(nullptr, quotation->Stack());
  EXPECT_EQ(lines + 1, testsupport::CountInLog(L"报价页面构造时长:"));
  EXPECT_EQ(0, quotation->Stack()->currentIndex());
  EXPECT_TRUE(quotation->PanoramaButton()->isChecked());
  EXPECT_TRUE(quotation->DetailToggle()->isHidden());
  EXPECT_TRUE(quotation->RightPanel()->isHidden());

  window->Navigation()->SelectPage(1);
  window->Navigation()->SelectPage(3);
  EXPECT_EQ(lines + 1, testsupport::CountInLog(L"报价页面构造时长:"));
}

TEST_F(QuotePages, DoubleClicksAndTheQuickSearchOpenTheDetailPage) {
  window->Navigation()->SelectPage(3);
  QMetaObject::invokeMethod(quotation, "ButtonDbClicked", Q_ARG(stock::OptionalType, stock::kOptionalEventIndex),
                            Q_ARG(QString, "sh000001"), Q_ARG(bool, true));
  ASSERT_NE(nullptr, optional->InfoToolBar());
  EXPECT_EQ(optional, qobject_cast<QStackedWidget*>(optional->parentWidget())->currentWidget());
  EXPECT_EQ(stock::kOptionalEventIndex, optional->CurrentKind());
  EXPECT_EQ(L"sh000001", GetCurrentStock()->GetCurrentItem().symbol);
  EXPECT_EQ(stock::kInfoUnusual, optional->InfoToolBar()->CurrentType());

  struct Case {
    QString symbol;
    stock::OptionalType kind;
  };
  for (const Case& c : {Case{"sz399001", stock::kOptionalIndex}, Case{"sh600000", stock::kOptionalStock}}) {
    window->Navigation()->SelectPage(1);
    emit window->QuickSearch()->RowDbClicked(c.symbol);
    EXPECT_EQ(c.kind, optional->CurrentKind());
    EXPECT_EQ(c.symbol.toStdWString(), GetCurrentStock()->GetCurrentItem().symbol);
  }
  // A symbol of no kind opens nothing.
  window->Navigation()->SelectPage(1);
  emit window->QuickSearch()->RowDbClicked("x");
  EXPECT_NE(optional, qobject_cast<QStackedWidget*>(optional->parentWidget())->currentWidget());
}

TEST_F(QuotePages, LeavingAPageHidesTheF10Window) {
  CStockF10Dialog* f10 = CStockF10Dialog::GetInstance();
  ASSERT_NE(nullptr, f10);
  for (int page : {2, 3}) {
    SCOPED_TRACE(page);
    window->Navigation()->SelectPage(page);
    f10->Show("sh600000", "名600000", window, false);
    ASSERT_TRUE(f10->isVisible());
    window->Navigation()->SelectPage(1);
    EXPECT_FALSE(f10->isVisible());
  }
}

}  // namespace
