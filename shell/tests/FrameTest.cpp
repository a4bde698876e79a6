// The application frame against the local service (offscreen): the windows
// after sign-in, switching between them, the tray, a second copy's text and
// the update checker's notice over the single-instance socket, quitting and
// switching account; and the account history it masks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPropertyAnimation>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <atomic>

#include "ShellTestSupport.h"
#include "UpdateTestSupport.h"
#include "base/TaskManager.h"
#include "base/TestHooks.h"
#include "common/SerializeManager.h"
#include "common/Singleton.h"
#include "common/TestHooks.h"
#include "messageui/MessagePopupWidget.h"
#include "newscenter/NewsCenter.h"
#include "qtservices/SingleInstance.h"
#include "shell/Dowloadmanager.h"
#include "shell/FrameWork.h"
#include "shell/HistoricalAccountsModel.h"
#include "marketviews/search/QuickSearchStock.h"
#include "marketviews/search/StockSearch.h"
#include "shell/MainWindow.h"
#include "shell/MiniTelegraphDialog.h"
#include "shell/NetworkErrorDialog.h"
#include "shell/WindowTitle.h"
#include "shell/StartupDialog.h"
#include "stockmarket/StockMarket.h"
#include "testsupport/LocalService.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"
#include "usercenter/UserCenter.h"
#include "widgets/framework/SystemTrayIcon.h"
#include "widgets/framework/UIContextManager.h"
#include "base/ServiceRegistry.h"
#include "messageui/MsgModuleWidget.h"

using namespace shelltest;
using namespace updatetest;

namespace {

template <class T>
int TopLevelCount() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<T*>(w) ? 1 : 0;
  return n;
}

// The seeded account's phone number.
std::wstring Phone(testsupport::LocalService& service, uint32_t uid) {
  std::string body;
  service.Http("GET", "/__control/accounts", "", &body);
  for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("data").toArray()) {
    const QJsonObject a = v.toObject();
    if (static_cast<uint32_t>(a.value("uid").toDouble()) == uid) return a.value("phone").toString().toStdWString();
  }
  return L"";
}

bool SignIn(testsupport::LocalService& service, uint32_t uid) {
  std::atomic<bool> done{false};
  std::atomic<int> code{-1};
  GetUserCenter()->Login(Phone(service, uid).c_str(), L"123456", [&](AccessError error) {
    code = error.code;
    done = true;
  });
  return testsupport::QtWaitFor([&] { return done.load(); }) && code == 0 && GetUserCenter()->GetUid() == uid;
}

// Waits, running the GUI thread's events, until the log holds `text`.
bool LogShows(const std::wstring& text) {
  return testsupport::QtWaitFor([&] { return Log().find(text) != std::wstring::npos; });
}

// A product window of the registry, to see ClearResource delete it.
struct Product : IProduct {
  explicit Product(bool* released) : released(released) {}
  void OnRelease() override { *released = true; }
  bool* released;
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGuiThread();
    OpenLog();
    ASSERT_TRUE(service.Running());
    service.ApplyToEnvironment();
    client = QString::fromStdString(testsupport::TestHome()) + "/client";
    WriteRecorder(client, "Gossamine");
    shell::Services services = shell::FactoryServices();
    services.trayHost = [this] { return trayHost; };
    services.clientFolder = [this] { return client; };
    frame = new FrameWork(services);
    UIContextManager::getInstance().SetMainFrame(frame);
  }
  void TearDown() override {
    frame->QuitClient();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UIContextManager::getInstance().SetMainFrame(nullptr);
    delete frame;
    base::TaskManagerInstance().RevokeAllTasks(false);
    DestroyAllPublisher();
    DestroyUserCenter();
    DestroyStockMarket();
    base::testing::ReopenServiceRegistries();
    CloseLog();
  }
  // The start-up dialog announces a sign-in as it does after a successful login.
  bool SignedInWindows() {
    emit StartupDialog::getInstance().signalLoginSuccess();
    return WaitGui([&] { return frame->MiniWindow() && frame->MiniWindow()->isVisible(); });
  }
  // Lets deferred deletions run; true once both windows are gone.
  bool WindowsGone() {
    return testsupport::QtWaitFor([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return !frame->MainWindow() && !frame->MiniWindow();
    });
  }
  // Writes `text` to the client's single-instance socket as the update checker does.
  void SendAsChecker(const QString& key, const QString& text) {
    QLocalSocket socket;
    socket.connectToServer(lumisk::SingleInstance::ServerName(key));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(text.toUtf8());
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    socket.disconnectFromServer();
  }

  testsupport::LocalService service;
  QString client;
  FrameWork* frame = nullptr;
  bool trayHost = true;
};

}  // namespace

// First in the program: nothing before it met a failed fetch.
TEST_F(FrameTest, TheSearchPopUpAndTheNetworkBannerAreMadeOnFirstUse) {
  ASSERT_TRUE(SignedInWindows());
  CQuorvaMainWindow* main = frame->MainWindow();
  EXPECT_EQ(0, TopLevelCount<QuickSearchStock>());
  EXPECT_EQ(nullptr, CNetworkErrorDialog::Existing()) << "every fetch was answered";
  frame->ShowWindow(main, frame->MiniWindow());
  bool handled = false;
  frame->GlobalSerach("6", handled);
  ASSERT_TRUE(handled);
  EXPECT_EQ(1, TopLevelCount<QuickSearchStock>());
  // Opened for the first time it types the character, lists the matches
  // and marks the first; Return opens that one's detail page.
  QuickSearchStock* search = main->QuickSearch();
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return search->Edit()->text() == "6"; }));
  EXPECT_TRUE(search->isVisible());
  const QAbstractItemModel* rows = search->Table()->model();
  ASSERT_GT(rows->rowCount(), 0);
  EXPECT_EQ(0, search->Table()->MarkedRow());
  bool matches = false;  // by its code, name or spelling
  for (int column = 0; column < 3; ++column)
    matches = matches || rows->index(0, column).data().toString().contains("6");
  EXPECT_TRUE(matches);
  QTest::keyClick(search->Edit(), Qt::Key_Return);
  EXPECT_FALSE(search->isVisible());
  EXPECT_EQ(1, main->Pages()->currentIndex());
  EXPECT_EQ(search, main->QuickSearch());
}

TEST_F(FrameTest, SignInBuildsEveryWindowOnceShowsTheMiniWindowAndStartsTheMessageCentre) {
  EXPECT_EQ(0u, frame->GetMainWindowID());
  ASSERT_TRUE(SignedInWindows());
  MiniTelegraphDialog* mini = frame->MiniWindow();
  CQuorvaMainWindow* main = frame->MainWindow();
  ASSERT_NE(nullptr, main);
  EXPECT_FALSE(main->isVisible());
  EXPECT_NE(0u, frame->GetMainWindowID());
  EXPECT_EQ(mini, frame->CurrentWindow());
  // Signing in shows the mini window without the switch's log line.
  frame->ShowWindow(main, mini);
  ASSERT_TRUE(LogShows(L"The window is not visible before show"));
  EXPECT_EQ(1, testsupport::CountOf(Log(), L"The window is not visible before show"));
  frame->ShowWindow(mini, main);
  EXPECT_EQ(QString("QuorvaneV2.2.1"), main->GetTray()->GetToolTips());
  EXPECT_TRUE(service.WaitForRequests("/pc/msg/center", 1));
  // The checker starts 2000 ms (scaled) after the main window.
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return Recorded(client, "Gossamine").value(0) == "-autoupdate"; }));
  // A second sign-in in the same process builds nothing new.
  mini->hide();
  frame->LoginSuccess();
  EXPECT_EQ(mini, frame->MiniWindow());
  EXPECT_EQ(main, frame->MainWindow());
  EXPECT_TRUE(mini->isVisible());
  EXPECT_EQ(1, TopLevelCount<MiniTelegraphDialog>());
  EXPECT_EQ(1, TopLevelCount<CQuorvaMainWindow>());
  EXPECT_EQ(1, TopLevelCount<CMessagePopupWidget>());
}

TEST_F(FrameTest, TheSwitchButtonsSwapTheWindows) {
  ASSERT_TRUE(SignedInWindows());
  MiniTelegraphDialog* mini = frame->MiniWindow();
  CQuorvaMainWindow* main = frame->MainWindow();
  mini->OnToolBarButtonClicked(MiniTelegraphDialog::kShowMainWindow);
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(mini->isVisible());
  EXPECT_EQ(main, frame->CurrentWindow());
  emit main->Title()->StartTelegraph();
  EXPECT_TRUE(mini->isVisible());
  EXPECT_FALSE(main->isVisible());
  // The tray's menu entries do the same.
  emit main->GetTray()->ShowMainWidget();
  EXPECT_TRUE(main->isVisible() && !mini->isVisible());
  emit main->GetTray()->ShowMiniWidget();
  EXPECT_TRUE(mini->isVisible() && !main->isVisible());
}

TEST_F(FrameTest, ASecondCopysTextRaisesTheVisibleWindowAndBeforeSignInTheStartUpDialog) {
  const QString text = "message from other instance.";
  frame->ReceiveMessage(text);
  EXPECT_TRUE(StartupDialog::getInstance().isVisible());
  EXPECT_EQ(nullptr, frame->MainWindow());
  StartupDialog::getInstance().hide();
  ASSERT_TRUE(SignedInWindows());
  MiniTelegraphDialog* mini = frame->MiniWindow();
  CQuorvaMainWindow* main = frame->MainWindow();
  mini->showMinimized();
  frame->ReceiveMessage(text);
  EXPECT_TRUE(mini->isVisible());
  EXPECT_FALSE(mini->isMinimized());
  EXPECT_FALSE(main->isVisible());
  frame->ShowWindow(main, mini);
  frame->ReceiveMessage(text);
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(mini->isVisible());
  main->hide();
  // A line with only switches the client does not know brings nothing forward.
  frame->ReceiveMessage("-autoupdate -installdir=\"/opt/q\"");
  EXPECT_FALSE(main->isVisible() || mini->isVisible());
  frame->ReceiveMessage(text);
  EXPECT_TRUE(mini->isVisible());
  EXPECT_TRUE(LogShows(L"Context::receiveMessage: message = message from other instance."));
  // The global search reaches the main window only while it shows.
  bool handled = false;
  frame->GlobalSerach("6", handled);
  EXPECT_FALSE(handled);
  frame->ShowWindow(main, mini);
  frame->GlobalSerach("6", handled);
  EXPECT_TRUE(handled);
  // The pop-up types the character into its line a moment after it shows.
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return main->QuickSearch()->Edit()->text() == "6"; }));
}

TEST_F(FrameTest, TrayDoubleClickReopensTheWindowClosedLast) {
  ASSERT_TRUE(SignedInWindows());
  MiniTelegraphDialog* mini = frame->MiniWindow();
  CQuorvaMainWindow* main = frame->MainWindow();
  CSystemTrayIcon* tray = main->GetTray();
  mini->OnToolBarButtonClicked(MiniTelegraphDialog::kShowMainWindow);
  emit main->Title()->CloseWindow();
  ASSERT_FALSE(main->isVisible() || mini->isVisible());
  emit tray->DblClickTray();
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(mini->isVisible());
  emit main->Title()->StartTelegraph();
  mini->OnToolBarButtonClicked(MiniTelegraphDialog::kClose);
  ASSERT_FALSE(main->isVisible() || mini->isVisible());
  emit tray->DblClickTray();
  EXPECT_TRUE(mini->isVisible());
  EXPECT_FALSE(main->isVisible());
  // With a window showing, a double click only raises it.
  emit tray->DblClickTray();
  EXPECT_TRUE(mini->isVisible());
  EXPECT_FALSE(main->isVisible());
}

TEST_F(FrameTest, WithoutATrayHostClosingTheLastVisibleWindowQuits) {
  trayHost = false;
  ASSERT_TRUE(SignedInWindows());
  MiniTelegraphDialog* mini = frame->MiniWindow();
  mini->OnToolBarButtonClicked(MiniTelegraphDialog::kShowMainWindow);
  emit frame->MainWindow()->Title()->StartTelegraph();
  mini->close();  // the system's close: it only hides itself
  EXPECT_TRUE(WindowsGone());
  // The main window closed by the system, and by its own button: the quit
  // runs once its close is over, so the window really goes.
  for (bool button : {false, true}) {
    SCOPED_TRACE(button ? "button" : "system");
    frame->LoginSuccess();
    ASSERT_TRUE(frame->MiniWindow() && frame->MainWindow());
    frame->MiniWindow()->OnToolBarButtonClicked(MiniTelegraphDialog::kShowMainWindow);
    ASSERT_TRUE(frame->MainWindow()->isVisible());
    if (button) {
      emit frame->MainWindow()->Title()->CloseWindow();
    } else {
      frame->MainWindow()->close();
    }
    EXPECT_TRUE(WindowsGone());
  }
}

TEST_F(FrameTest, TheCheckersNoticeOverTheSocketAsksAndQuitShakesTheQuestion) {
  lumisk::SingleInstance instance("QuorvaneFrameTest");
  ASSERT_FALSE(instance.isRunning());
  QObject::connect(&instance, &lumisk::SingleInstance::messageAvailable, frame, &FrameWork::ReceiveMessage);
  ASSERT_TRUE(SignedInWindows());
  CQuorvaMainWindow* main = frame->MainWindow();
  const QString package = Package("quorvane 3.3.zip", SoundPackage());
  bool shaken = false;
  bool stayed = false;
  WhenAsked yes([&](DeletePromptMessage* question) {
    emit main->GetTray()->AppQuit();
    shaken = !question->findChildren<QPropertyAnimation*>().isEmpty();
    stayed = frame->MainWindow() == main && frame->MiniWindow() && question->isVisible();
    Click(question, QString::fromUtf8("是"));
  });
  SendAsChecker("QuorvaneFrameTest", "-newversion=\"" + package + "\"");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return yes.Asked() && !main->GetUpdateWindow(); }));
  EXPECT_EQ(QString::fromUtf8("新的版本已准备就绪，是否安装更新？"), yes.Text());
  EXPECT_TRUE(shaken);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(LogShows(L"CQuorvaMainWindow::ShowUpdateWindow(): strInstallDir = " + client.toStdWString()));
  // Outside the checker's folder: no question, a log line.
  SendAsChecker("QuorvaneFrameTest", "-newversion=\"" + QString::fromStdString(testsupport::TestHome()) + "/p.zip\"");
  EXPECT_TRUE(LogShows(L"CQuorvaMainWindow::updateVersion refuses the package: "));
  // With no question open the tray's quit ends the client.
  emit main->GetTray()->AppQuit();
  EXPECT_TRUE(WindowsGone());
}

TEST_F(FrameTest, SwitchAccountMasksTheLastAccountLogsOutAndClosesBothWindows) {
  struct Case {
    const char* what;
    bool history;
  };
  for (const Case& c : {Case{"history", true}, Case{"empty history", false}}) {
    SCOPED_TRACE(c.what);
    common::SerializeManager& store = common::SinglePersistentInstance();
    common::testing::ClearSettingsForTest();
    if (c.history) {
      store.SaveValue<int>(L"GlobelUsers", L"100004", 0);
      store.SaveValue<int>(L"GlobelUsers", L"100002", 1);
      store.SaveValue<std::wstring>(L"100002", L"Account", L"138 0000 0002");
      store.SaveValue<bool>(L"100002", L"AutoLogin", true);
      store.SaveValue<bool>(L"100002", L"RestorePassword", true);
      store.SaveValue<std::wstring>(L"100004", L"Account", L"other");
    }
    ASSERT_TRUE(SignIn(service, 100002));
    if (!frame->MiniWindow()) {
      ASSERT_TRUE(SignedInWindows());
    }
    bool released = false;
    auto& products = pattern::CSingleton<common::CSingletonMgr>::GetInstance()->GetProductLazyFactorys()->Products();
    products[L"TestWindow"].push_back({L"1", new Product(&released)});
    frame->SwitchAccount();
    EXPECT_TRUE(released);
    EXPECT_TRUE(products.empty());
    EXPECT_TRUE(service.WaitForRequests("/pc/user/login_out", c.history ? 1 : 2));
    EXPECT_TRUE(WindowsGone());
    if (c.history) {
      EXPECT_TRUE(store.GetValue<bool>(L"100002", L"MaskAutoLogin", false));
      EXPECT_TRUE(store.GetValue<bool>(L"100002", L"AutoLogin", false));
      EXPECT_FALSE(store.GetValue<bool>(L"100004", L"MaskAutoLogin", false));
      EXPECT_EQ(L"138 0000 0002", store.GetValue<std::wstring>(L"100002", L"Account", L""));
    } else {
      EXPECT_TRUE(store.GetValues(L"GlobelUsers").empty());
    }
    // The frame can build its windows again (the restarted client's start).
    frame->LoginSuccess();
    ASSERT_TRUE(frame->MiniWindow() && frame->MiniWindow()->isVisible());
  }
}

// The frame's struct reaches every data service a page takes from it: a
// member left out reads as "no service", and its page stays empty.
TEST_F(FrameTest, EveryDataServiceIsAssembled) {
  const shell::Services s = shell::FactoryServices();
  const std::vector<std::pair<const char*, bool>> members = {
      {"users", s.users()}, {"collections", s.collections()}, {"comments", s.comments()},
      {"watchList", s.watchList()}, {"messageCenter", s.messageCenter()}, {"timeline", s.timeline()},
      {"flashes", s.flashes()}, {"depthArticles", s.depthArticles()}, {"exclusiveColumns", s.exclusiveColumns()},
      {"readCounts", s.readCounts()}, {"essence", s.essence()}, {"stockNews", s.stockNews()},
      {"announcements", s.announcements()}, {"unusualTrading", s.unusualTrading()},
      {"stockCommon", s.stockCommon()}, {"indexMarket", s.indexMarket()}, {"currentStock", s.currentStock()},
      {"quotes", s.quotes()}, {"marketState", s.marketState()}, {"watchListQuotes", s.watchListQuotes()},
      {"stockTable", s.stockTable()}, {"plateTable", s.plateTable()}, {"plateStocks", s.plateStocks()},
      {"kline", s.kline()}, {"mline", s.mline()}, {"unusualEvents", s.unusualEvents()}, {"cashFlow", s.cashFlow()},
      {"moneyEffect", s.moneyEffect()}, {"strength", s.strength()}, {"distribution", s.distribution()},
      {"marginTrade", s.marginTrade()}, {"purchase", s.purchase()}, {"landMines", s.landMines()},
  };
  for (const auto& member : members) EXPECT_TRUE(member.second) << member.first;
}

TEST_F(FrameTest, AccountHistoryOrderRolesAndSaving) {
  common::SerializeManager& store = common::SinglePersistentInstance();
  common::testing::ClearSettingsForTest();
  store.SaveValue<int>(L"GlobelUsers", L"25", 0);
  store.SaveValue<int>(L"GlobelUsers", L"100", 0);
  store.SaveValue<int>(L"GlobelUsers", L"7", 1);
  store.SaveValue<std::wstring>(L"7", L"Account", L"a b@c.cn");
  store.SaveValue<bool>(L"100", L"AutoLogin", true);
  store.SaveValue<bool>(L"100", L"MaskAutoLogin", true);
  store.SaveValue<bool>(L"100", L"RestorePassword", true);
  HistoricalAccountsModel history(shell::FactoryServices().uid, nullptr);
  ASSERT_EQ(3, history.rowCount());
  EXPECT_EQ("a b@c.cn", history.data(history.index(0)).toString());
  EXPECT_EQ(true, history.data(history.index(1), HistoricalAccountsModel::AutoLoginRole).toBool());
  EXPECT_FALSE(history.data(history.index(0), HistoricalAccountsModel::UserIdRole).isValid());
  EXPECT_FALSE(history.index(3).isValid());
  EXPECT_FALSE(history.index(0, 1).isValid());
  EXPECT_FALSE(history.setData(history.index(3), true, HistoricalAccountsModel::MaskAutoLoginRole));
  // Row order 7, 100, 25: the signed-in one first, then by the ids' text.
  history.setData(history.index(2), true, HistoricalAccountsModel::MaskAutoLoginRole);
  EXPECT_TRUE(history.data(history.index(2), HistoricalAccountsModel::MaskAutoLoginRole).toBool());
  // Nobody signed in: nothing is written.
  history.save();
  EXPECT_FALSE(store.GetValue<bool>(L"25", L"MaskAutoLogin", false));
  ASSERT_TRUE(SignIn(service, 100003));
  // A false remembered password clears both sign-in flags; a new row with an id.
  history.setData(history.index(1), false, HistoricalAccountsModel::RestorePasswordRole);
  EXPECT_FALSE(history.data(history.index(1), HistoricalAccountsModel::AutoLoginRole).toBool());
  history.setData(history.index(0), 100003u, HistoricalAccountsModel::UserIdRole);  // was 7
  history.save();
  EXPECT_TRUE(store.GetValue<bool>(L"25", L"MaskAutoLogin", false));
  EXPECT_EQ(1, store.GetValue<int>(L"GlobelUsers", L"100003", -1));
  EXPECT_EQ(0, store.GetValue<int>(L"GlobelUsers", L"25", -1));
  EXPECT_EQ(0, store.GetValue<int>(L"GlobelUsers", L"100", -1));
  EXPECT_EQ(1, store.GetValue<int>(L"GlobelUsers", L"7", -1)) << "rows no longer held stay as stored";
  EXPECT_EQ(L"a b@c.cn", store.GetValue<std::wstring>(L"100003", L"Account", L""));
  EXPECT_FALSE(store.GetValue<bool>(L"100", L"AutoLogin", true));
  HistoricalAccountsModel again(shell::FactoryServices().uid, nullptr);
  EXPECT_EQ(4, again.rowCount());
}

// The session's end is not refused: with the question open both windows go.
TEST_F(FrameTest, TheSessionsEndClosesAnOpenQuestionAndBothWindows) {
  ASSERT_TRUE(SignedInWindows());
  const QString package = Package("p.zip", SoundPackage());
  QPointer<DeletePromptMessage> asked;
  WhenAsked end([&](DeletePromptMessage* question) {
    asked = question;
    frame->QuitClient();
  });
  frame->ReceiveMessage("-newversion=\"" + package + "\"");
  ASSERT_TRUE(testsupport::QtWaitFor([&] { return end.Asked(); }));
  EXPECT_TRUE(WindowsGone());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(asked.isNull() || !asked->isVisible());
  EXPECT_EQ(std::wstring::npos, Log().find(L"ShowUpdateWindow(): "));
  // The quit ended the question's loop and left Qt's quit flag set, which
  // would end every later modal loop of this process at once; a short run
  // of the application's own loop clears it.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  QDialog later;
  QTimer::singleShot(20, &later, &QDialog::accept);
  EXPECT_EQ(QDialog::Accepted, later.exec());
}

// Last in the program: the sign-in it makes is remembered.
TEST_F(FrameTest, SigningInThroughTheDialogReleasesItAndKeepsThePortraitsFollowingTheProfile) {
  frame->ShowLoginWidget();
  QPointer<StartupDialog> dialog = &StartupDialog::getInstance();
  auto* account = dialog->findChild<QComboBox*>("LoginWidget_AccountInput");
  auto* password = dialog->findChild<QLineEdit*>("LoginWidget_PasswordInput");
  auto* login = dialog->findChild<QPushButton*>("LoginWidget_LoginBtn");
  ASSERT_TRUE(account && password && login);
  account->setCurrentText("user100001@example.org");
  password->setText("123456");
  dialog->findChild<QCheckBox*>("LoginWidget_StorePasswordCheckBox")->setChecked(false);
  // The profile the portraits ask for after the sign-in answers once the
  // dialog is gone (the windows may ask for it first).
  const char kProfile[] = "/pc/user_detail/information";
  ASSERT_TRUE(service.SetFault(kProfile, R"("hold":true,"count":2)"));
  login->click();
  ASSERT_TRUE(WaitGui([&] { return frame->MiniWindow() && frame->MiniWindow()->isVisible(); }));
  EXPECT_TRUE(testsupport::QtWaitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.isNull();
  }));
  ASSERT_TRUE(service.ClearFaults(kProfile));
  ASSERT_TRUE(service.Release());
  const std::wstring uid = std::to_wstring(GetUserCenter()->GetUid());
  common::SerializeManager& store = common::SinglePersistentInstance();
  EXPECT_TRUE(testsupport::QtWaitFor([&] { return !store.GetValue<std::wstring>(uid, L"Nickname", L"").empty(); }));
  EXPECT_EQ(L"user100001@example.org", store.GetValue<std::wstring>(uid, L"Account", L""));
}
