// The certification form and its introduction with a stand-in user centre
// answering from worker threads.
#include <gtest/gtest.h>

#include <thread>

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "AccountFakes.h"
#include "AccountTestSupport.h"
#include "ShellTestSupport.h"
#include "account/CertificationDialogs.h"
#include "account/InformationPanel.h"
#include "base/Dispatcher.h"
#include "messages/UserMessages.h"
#include "qtservices/GuiThread.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/HugePicture.h"
#include "testsupport/ScopedSkin.h"
#include "widgets/controls/CCustomMenuCombox.h"
#include "widgets/controls/CTablePopupComboBox.h"

using namespace accounttest;
using shelltest::WaitGui;

namespace {

// Checks the certification form and the introduction leading to it through what a user sees:
// prompts, marked inputs and pixels of a grabbed window. Both windows are single instances, so a
// test that needs a fresh one deletes the old, and the fixture deletes what is left. A test fills
// the fake user centre, opens the form, which loads from it, submits or picks a file, and then
// gives the server's answer. These five object names are the required inputs; the first is the
// topmost, whose prompt is shown when all are empty.
const char* const kInputs[] = {"LineEditRealName", "LineEditMechanism", "ComboxBoxIndustry", "MenuComboxIdentity",
                               "ComboxBoxGoodField"};

// Holds the fake user centre, the file queue and the services that both windows are made from.
// Tests change `users` before they open a window, since its data is read on opening.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::InitGuiThread();
    users.config.plate = {{L"1", L"银行"}, {L"2", L"券商"}};
    users.config.fields = {{L"1", L"宏观"}, {L"2", L"债券"}};
    // Identity 11 is nested under 10, so choosing 11 exercises the second level of the menu.
    users.config.identity = {{L"10", L"0", L"分析师", {{L"11", L"10", L"首席"}}}};
    // With a proof already stored, a form can be submitted without uploading one.
    users.authentication.card = L"http://127.0.0.1/stored-card.jpg";
    services.users = [this] { return &users; };
    chooser.Install(services);
  }
  void TearDown() override {
    // A window left open would outlive the test and keep services whose `users` points into a
    // destroyed fixture.
    if (EditUserAuthenticationInfo* form = EditUserAuthenticationInfo::Existing()) delete form;
    if (QuorvaAuthentication* intro = QuorvaAuthentication::Existing()) delete intro;
    ClosePrompts();
  }
  EditUserAuthenticationInfo* Open() {
    EditUserAuthenticationInfo* form = EditUserAuthenticationInfo::Instance(services);
    // Instance() may hand back a form that already exists, so the user centre's present values are
    // loaded explicitly.
    form->RefreshData();
    form->show();
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns the form.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    return form;
  }
  void FillValid(EditUserAuthenticationInfo* form) {
    form->findChild<QLineEdit*>("LineEditRealName")->setText(QString::fromUtf8("张三"));
    form->findChild<QLineEdit*>("LineEditMechanism")->setText(QString::fromUtf8("某证券"));
    // The IDs are entries of the lists made in SetUp; an application sent from this form carries
    // 1, 11 and 2.
    form->findChild<CTablePopupComboBox*>("ComboxBoxIndustry")->SetCurrentIDs("1");
    form->findChild<CCustomMenuCombox*>("MenuComboxIdentity")->SetCurrentIDs("11");
    form->findChild<CTablePopupComboBox*>("ComboxBoxGoodField")->SetCurrentIDs("2");
  }
  static void Submit(EditUserAuthenticationInfo* form) {
    QTest::mouseClick(form->findChild<QPushButton*>("ButtonComit"), Qt::LeftButton);
  }
  static QString State(QWidget* form, const char* input) {
    // The property reads `error` on a refused input and is empty on the others.
    return form->findChild<QWidget*>(input)->property("WidgetState").toString();
  }

  QTemporaryDir dir;
  AccountUserCenter users;
  Chooser chooser;
  accountui::Services services;
};

TEST_F(FormTest, EmptyInputsAreAllMarkedAndTheTopmostIsNamed) {
  EditUserAuthenticationInfo* form = Open();
  EXPECT_EQ(form->size(), QSize(358, 559));
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("提交QuorvaneV认证申请"));
  Submit(form);
  for (const char* input : kInputs) EXPECT_EQ(State(form, input), "error") << input;
  EXPECT_EQ(PromptText(form), QString::fromUtf8("真实姓名不能为空"));
  EXPECT_TRUE(users.applied.empty());
}

// What a user sees of an input's box, as the client draws the form: the
// colours of its outline at the middle of each side (left, top, right,
// bottom), read off the form's picture.
QList<QColor> Outline(EditUserAuthenticationInfo* form, const char* input) {
  QWidget* widget = form->findChild<QWidget*>(input);
  // The form is rendered anew, so an outline counts only when it is really drawn; the WidgetState
  // property alone would not prove that.
  const QImage image = form->grab().toImage();
  const QRect box(widget->mapTo(form, QPoint(0, 0)), widget->size());
  const QPoint centre = box.center();
  // right() and bottom() of a QRect are the last pixels inside it, so all four points lie on the
  // box itself. The middles of the sides keep clear of the corners.
  return {image.pixelColor(box.left(), centre.y()), image.pixelColor(centre.x(), box.top()),
          image.pixelColor(box.right(), centre.y()), image.pixelColor(centre.x(), box.bottom())};
}

// The tolerance of 6 is small against the distance between the two outlines compared: the normal
// one has 0x23 = 35 in its red channel, the error one 255.
bool AllNear(const QList<QColor>& colours, const QColor& want) {
  for (const QColor& c : colours) {
    if (!accounttest::Near(c, want, 6)) return false;
  }
  return true;
}

// A wrong form marks each input it refuses with the same red outline,
// drop-downs as the text fields, and leaves the others in the boxes' own.
TEST_F(FormTest, EveryRefusedInputShowsTheRedOutline) {
  // The outline colours come from the skin, which has to stay loaded until the last grab.
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  const QColor red(255, 0, 0), normal(0x23, 0x27, 0x2d);
  // Empty: the input left empty; nullptr: every one.
  const char* const cases[] = {nullptr, "LineEditRealName", "LineEditMechanism", "ComboxBoxIndustry",
                               "MenuComboxIdentity", "ComboxBoxGoodField"};
  for (const char* empty : cases) {
    const std::string which = empty ? empty : "all";
    ClosePrompts();
    EditUserAuthenticationInfo* form = Open();
    if (empty) {
      FillValid(form);
      // Each kind of input is emptied in its own way: a text field is found by its name, a table
      // box needs both its IDs and its text cleared, and the menu box is emptied through the line
      // edit inside it.
      if (QLineEdit* edit = form->findChild<QLineEdit*>(empty)) {
        edit->clear();
      } else if (auto* box = form->findChild<CTablePopupComboBox*>(empty)) {
        box->SetCurrentIDs(QString());
        box->SetCurrentText(QString());
      } else {
        form->findChild<CCustomMenuCombox*>(empty)->findChild<QLineEdit*>()->clear();
      }
    }
    // No input is red before Submit, so a red outline afterwards is due to the refusal.
    for (const char* input : kInputs) EXPECT_TRUE(AllNear(Outline(form, input), normal)) << which << " " << input;
    Submit(form);
    ClosePrompts();
    for (const char* input : kInputs) {
      // With `empty` null the form was never filled, so all five must turn red; otherwise only the
      // emptied one.
      const bool refused = !empty || std::string(empty) == input;
      const QList<QColor> outline = Outline(form, input);
      EXPECT_TRUE(AllNear(outline, refused ? red : normal))
          << which << " " << input << ": " << outline[0].name().toStdString() << " "
          << outline[1].name().toStdString() << " " << outline[2].name().toStdString() << " "
          << outline[3].name().toStdString();
    }
    // Deleted so that the next Open() makes a form without old marks or texts.
    delete form;
  }
  EXPECT_TRUE(users.applied.empty());
}

// The identity field is a box like its neighbours: the same place and size
// on screen, its arrow inside it.
TEST_F(FormTest, TheIdentityBoxLinesUpWithItsNeighboursAndHoldsItsArrow) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  EditUserAuthenticationInfo* form = Open();
  const QImage image = form->grab().toImage();
  const QColor normal(0x23, 0x27, 0x2d);
  // The drawn outline of a box: the first and last columns and rows along
  // its middle lines that wear the boxes' border colour.
  const auto drawn = [&](const char* input) {
    QWidget* widget = form->findChild<QWidget*>(input);
    // The search area is the widget grown by 20 px to the left and right and 6 px above and below,
    // so an outline drawn off the widget's own rectangle is measured rather than missed.
    const QRect area(widget->mapTo(form, QPoint(0, 0)) - QPoint(20, 6), widget->size() + QSize(40, 12));
    const int y = area.center().y(), x = area.center().x();
    // -1 means not met yet. The first hit sets left or top, and every hit moves right or bottom,
    // so these end on the last one.
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int i = area.left(); i <= area.right(); ++i) {
      if (!accounttest::Near(image.pixelColor(i, y), normal, 4)) continue;
      if (left < 0) left = i;
      right = i;
    }
    for (int j = area.top(); j <= area.bottom(); ++j) {
      if (!accounttest::Near(image.pixelColor(x, j), normal, 4)) continue;
      if (top < 0) top = j;
      bottom = j;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
  };
  const QRect identity = drawn("MenuComboxIdentity");
  for (const char* neighbour : {"ComboxBoxIndustry", "ComboxBoxGoodField"}) {
    const QRect box = drawn(neighbour);
    // Boxes with the same left edge stand in different rows, so their tops are not compared.
    EXPECT_EQ(identity.left(), box.left()) << neighbour;
    EXPECT_EQ(identity.width(), box.width()) << neighbour;
    EXPECT_EQ(identity.height(), box.height()) << neighbour;
  }
  auto* button = form->findChild<QPushButton*>("MenuComboxButtonMenu");
  const QRect arrow(button->mapTo(form, QPoint(0, 0)), button->size());
  // The outline is shrunk by its 1 px border, so the arrow may not even touch the line.
  EXPECT_TRUE(identity.adjusted(1, 1, -1, -1).contains(arrow))
      << arrow.x() << "," << arrow.y() << " " << arrow.width() << "x" << arrow.height() << " in " << identity.x()
      << "," << identity.y() << " " << identity.width() << "x" << identity.height();
}

TEST_F(FormTest, BlanksAndSingleMissingInputsAreRefused) {
  // Spaces and tabs count as empty. Each case spoils one input of an otherwise valid form, so the
  // prompt must name that input.
  const struct {
    const char* input;
    const char* text;  // what the input gets
    const char* prompt;
  } cases[] = {
      {"LineEditMechanism", "   ", "任职机构不能为空"},
      {"LineEditRealName", " \t ", "真实姓名不能为空"},
      {"ComboxBoxGoodField", "", "擅长领域不能为空"},
  };
  for (const auto& c : cases) {
    ClosePrompts();
    EditUserAuthenticationInfo* form = Open();
    FillValid(form);
    if (QLineEdit* edit = form->findChild<QLineEdit*>(c.input)) {
      edit->setText(QString::fromUtf8(c.text));
    } else {
      // A table box gets no `text`: its IDs and its shown text are both cleared.
      form->findChild<CTablePopupComboBox*>(c.input)->SetCurrentIDs(QString());
      form->findChild<CTablePopupComboBox*>(c.input)->SetCurrentText(QString());
    }
    Submit(form);
    EXPECT_EQ(PromptText(form), QString::fromUtf8(c.prompt)) << c.input;
    for (const char* input : kInputs) {
      // The four valid inputs must stay unmarked, which also shows that a mark does not spread to
      // its neighbours.
      EXPECT_EQ(State(form, input), QString::fromLatin1(input) == c.input ? "error" : "") << c.input << " " << input;
    }
    delete form;
  }
  EXPECT_TRUE(users.applied.empty());
}

TEST_F(FormTest, ASuccessReachesThePanelBeforeThePromptAndCloses) {
  // The panel exists before the status message is sent and takes its text from it.
  CAbstractInformationPanel panel(services);
  EditUserAuthenticationInfo* form = Open();
  // Turns null when the form is destroyed, which the wait below looks for; `form` itself may not
  // be used after that.
  QPointer<EditUserAuthenticationInfo> guard = form;
  FillValid(form);
  QString stateAtClose;
  QObject::connect(form, &QDialog::finished, [&] {
    // Read at the moment the form finishes, because a later look could not tell which of the two
    // came first.
    stateAtClose = panel.findChild<QLabel*>("CertificateState")->text();
  });
  Submit(form);
  ASSERT_EQ(users.applied.size(), 1u);
  const UserAuthenticationInfo& sent = users.applied[0];
  EXPECT_EQ(sent.realname, L"张三");
  EXPECT_EQ(sent.company_type, L"1");
  EXPECT_EQ(sent.identity, L"11");
  EXPECT_EQ(sent.fields, L"2");
  EXPECT_EQ(sent.card, L"http://127.0.0.1/stored-card.jpg");  // no proof uploaded: the stored one
  // The button is off while the application is on its way, so a second click cannot send it twice.
  EXPECT_FALSE(form->findChild<QPushButton*>("ButtonComit")->isEnabled());
  // As the user centre does: 1004 is posted to the GUI thread before the answer.
  IUserCenter::Done done = users.pendingApply;
  // join() blocks the GUI thread, so nothing in the worker may wait for that thread. The status is
  // posted before the answer is given, and the GUI thread handles it first.
  std::thread([done] {
    lumisk::PostToGui(qApp, [] {
      AuthorizeStatusUpdateMsg message(3);
      base::DispatcherInstance().onMessage(&message);
    });
    done(AccessError{});
  }).join();
  ASSERT_TRUE(WaitGui([&] {
    // A deleteLater() can stay queued when events are merely processed at the test's own loop
    // level, so the deferred deletions are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return guard.isNull();
  }));
  EXPECT_EQ(stateAtClose, QString::fromUtf8("认证中"));
  EXPECT_EQ(PromptText(), QString::fromUtf8("发送成功"));
  EXPECT_EQ(EditUserAuthenticationInfo::Existing(), nullptr);
}

TEST_F(FormTest, ARefusedSubmissionShowsTheMessageAndStays) {
  EditUserAuthenticationInfo* form = Open();
  FillValid(form);
  Submit(form);
  users.AnswerApply(-1, L"网络链接错误，请检查您的网络设置！");
  // The button comes back only once the answer has been handled, so the prompt can be read right
  // after this.
  ASSERT_TRUE(WaitGui([&] { return form->findChild<QPushButton*>("ButtonComit")->isEnabled(); }));
  EXPECT_EQ(PromptText(), QString::fromUtf8("网络链接错误，请检查您的网络设置！"));
  EXPECT_EQ(EditUserAuthenticationInfo::Existing(), form);
}

TEST_F(FormTest, AProofPictureIsCheckedThenUploadedAndShownSmall) {
  QFile bad(dir.filePath("bad.jpg"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("no picture at all");
  bad.close();
  // A picture to Qt's own readers (a PBM), none of the decoder's formats.
  QFile pbm(dir.filePath("pbm.jpg"));
  ASSERT_TRUE(pbm.open(QIODevice::WriteOnly));
  // This is a complete picture of 2 x 1 pixels, so its refusal is due to the format and not to
  // damage.
  pbm.write("P1\n2 1\n0 1\n");
  pbm.close();
  const struct {
    QString file;
    const char* prompt;
  } refused[] = {
      {bad.fileName(), "图片格式错误！"},
      {pbm.fileName(), "图片格式错误！"},
      {Picture(dir, "big.png", QColor(20, 40, 220), QSize(80, 80), 5242880), "图片大小不能超过5M"},
  };
  EditUserAuthenticationInfo* form = Open();
  QPushButton* button = form->findChild<QPushButton*>("ButtonPicture");
  for (const auto& c : refused) {
    ClosePrompts();
    chooser.files.push_back(c.file);
    QTest::mouseClick(button, Qt::LeftButton);
    // No wait is needed: each refusal comes within the click, before anything is uploaded.
    EXPECT_EQ(PromptText(form), QString::fromUtf8(c.prompt));
  }
  // Cancelled: nothing.
  QTest::mouseClick(button, Qt::LeftButton);
  // The three refused files have used up the chooser's queue, so the last click got no file.
  // Neither it nor the refusals may have reached the user centre.
  EXPECT_TRUE(users.uploads.empty());

  // A failed upload, then one that works.
  const QString proof = Picture(dir, "card.png", QColor(220, 20, 30), QSize(1000, 300));
  ClosePrompts();
  chooser.files.push_back(proof);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(users.uploads.size(), 1u);
  // The chosen file itself is uploaded, under the kind `card`; the thumbnail below is only for
  // show.
  EXPECT_EQ(users.uploads[0], std::make_pair(proof.toStdWString(), std::wstring(L"card")));
  users.AnswerUpload(-1, L"");
  // The answer comes from a worker thread. A failed upload leaves the button usable, so the same
  // file can be chosen again.
  ASSERT_TRUE(WaitGui([&] { return PromptText(form) == QString::fromUtf8("上传工作证失败！"); }));

  chooser.files.push_back(proof);
  QTest::mouseClick(button, Qt::LeftButton);
  users.AnswerUpload(0, L"http://127.0.0.1/card.jpg");
  QLabel* hint = form->findChild<QLabel*>("LabelTim");
  // The hint gives way to the thumbnail, so its disappearance marks the end of the second upload.
  ASSERT_TRUE(WaitGui([&] { return !hint->isVisible(); }));
  EXPECT_TRUE(button->styleSheet().contains("/WorkCard/WorkCard.jpg"));
  // Takes the path from between `url(` and `)` in the style sheet, since the button's picture is a
  // file that can be read back.
  const QString saved = button->styleSheet().section("url(", 1).section(")", 0, 0);
  const QImage thumbnail(saved);
  EXPECT_EQ(thumbnail.size(), QSize(208, 118));
  // In proportion: the 10:3 card fills the width, a band 62 px high in the
  // middle, and the rows above and below it are not the card's.
  auto card = [&](int y) { return thumbnail.pixelColor(104, y).red() > 160 && thumbnail.pixelColor(104, y).green() < 90; };
  int rows = 0;
  for (int y = 0; y < thumbnail.height(); ++y) rows += card(y) ? 1 : 0;
  // 1000 x 300 shrunk to a width of 208 is 208 * 300 / 1000 = 62.4 high. In 118 rows that leaves
  // about 28 above and below, so row 59 is card and rows 3 and 114 are not. The play of 3 allows
  // for blurred edges.
  EXPECT_NEAR(rows, 62, 3);
  EXPECT_TRUE(card(59));
  EXPECT_FALSE(card(3));
  EXPECT_FALSE(card(114));
  EXPECT_TRUE(card(59) && thumbnail.pixelColor(2, 59).red() > 160) << "the card spans the width";
  // The application now carries the new address in place of the stored one from SetUp.
  EXPECT_EQ(form->Application().card, L"http://127.0.0.1/card.jpg");
}

TEST_F(FormTest, AStoredProofShowsWhenOpened) {
  users.authentication.localCardPath = Picture(dir, "stored.png", QColor(20, 40, 220)).toStdWString();
  EditUserAuthenticationInfo* form = Open();
  // Decoded off the GUI thread, then shown in place of the hint.
  ASSERT_TRUE(WaitGui([&] { return !form->findChild<QLabel*>("LabelTim")->isVisible(); }));
  EXPECT_TRUE(form->findChild<QPushButton*>("ButtonPicture")->styleSheet().contains("WorkCard.jpg"));
}

// A proof whose header declares a huge picture is not decoded: the form
// opens as with a file that is no picture, its hint still showing.
TEST_F(FormTest, AStoredProofDeclaredHugeIsNotDecoded) {
  const QString huge = dir.filePath("huge.png");
  ASSERT_TRUE(testsupport::WriteHugePng(huge));
  users.authentication.localCardPath = huge.toStdWString();
  // Started before Open(), because the stored proof is taken up there and a decode would allocate
  // its pixels from then on.
  testsupport::LargestAllocation watch;
  EditUserAuthenticationInfo* form = Open();
  // Refused off the GUI thread.
  ASSERT_TRUE(WaitGui([&] { return PromptText(form) == QString::fromUtf8("图片格式错误！"); }));
  // Read after the prompt, when the attempt is over. Decoding would have needed one large block
  // for the pixels.
  EXPECT_LT(watch.Bytes(), testsupport::kNothingLarge);
  EXPECT_TRUE(form->findChild<QLabel*>("LabelTim")->isVisible());
  EXPECT_FALSE(form->findChild<QPushButton*>("ButtonPicture")->styleSheet().contains("WorkCard.jpg"));
}

TEST_F(FormTest, WithoutAnAvatarTheHeadIsTheDefaultOfTheSex) {
  // 1 and 2 have a picture each; 0 and the unexpected 7 share a neutral one.
  const struct {
    int sex;
    QColor back;
  } cases[] = {{1, QColor(0x2f, 0x5d, 0x8a)}, {2, QColor(0x8a, 0x2f, 0x5d)}, {0, QColor(0x4a, 0x4f, 0x56)},
               {7, QColor(0x4a, 0x4f, 0x56)}};
  for (const auto& c : cases) {
    users.detail.sex = c.sex;
    EditUserAuthenticationInfo* form = Open();
    const QImage head = form->findChild<QLabel*>("HeadPicture")->pixmap(Qt::ReturnByValue).toImage();
    // (60, 8) is close to the top edge, where the picture shows its background colour.
    EXPECT_TRUE(Near(head.pixelColor(60, 8), c.back)) << c.sex;
    delete form;
  }
}

TEST_F(FormTest, TheIntroductionCastsItsShadowAndIsNewAfterEscape) {
  QPointer<QuorvaAuthentication> intro = QuorvaAuthentication::Instance(services);
  EXPECT_EQ(QuorvaAuthentication::Instance(services), intro);
  intro->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(intro));
  // The body is 321 x 480 and the shadow adds 19 px on each side: 321 + 38 = 359 and 480 + 38 =
  // 518.
  EXPECT_EQ(intro->size(), QSize(359, 518));
  EXPECT_EQ(intro->windowTitle(), QString::fromUtf8("QuorvaneV认证"));
  const QPushButton* apply = intro->findChild<QPushButton*>("ButtonComit");
  EXPECT_EQ(apply->text(), QString::fromUtf8("申请QuorvaneV认证"));
  // Measured in the button's own font: a wider text would be cut.
  EXPECT_LE(QFontMetrics(apply->font()).horizontalAdvance(apply->text()), apply->width());
  const QImage image = intro->grab().toImage();
  // Alpha of the right margin at mid-height, from the body outwards. `d` counts from the right
  // edge, so d = 19 reads expected[0] = 82 beside the body and d = 1 reads expected[18] = 1 in the
  // outermost column.
  const int expected[] = {82, 76, 70, 64, 58, 52, 46, 41, 36, 25, 21, 14, 12, 10, 6, 5, 3, 2, 1};
  for (int d = 19; d >= 1; --d) {
    EXPECT_EQ(image.pixelColor(image.width() - d, image.height() / 2).alpha(), expected[19 - d]) << d;
  }
  EXPECT_EQ(image.pixelColor(0, image.height() / 2).alpha(), 0);

  QTest::keyClick(intro, Qt::Key_Escape);
  ASSERT_TRUE(WaitGui([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return intro.isNull();
  }));
  EXPECT_EQ(QuorvaAuthentication::Existing(), nullptr);
  // Escape destroyed the first window, so this call makes another, which TearDown deletes.
  EXPECT_NE(QuorvaAuthentication::Instance(services), nullptr);
}

// Without a compositor the introduction draws no shadow margin, which would
// show black: the window is its body, opaque to the edge.
TEST_F(FormTest, TheIntroductionDrawsNoShadowWithoutACompositor) {
  // Set before the window is made. The variable belongs to the whole process, so it is unset at
  // the end, or later tests would lose the shadow as well.
  qputenv("QUORVANE_COMPOSITOR", "0");
  QPointer<QuorvaAuthentication> intro = QuorvaAuthentication::Instance(services);
  intro->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(intro));
  EXPECT_EQ(intro->size(), QSize(321, 480));
  const QImage image = intro->grab().toImage();
  // The middles of the left, right and bottom edges, where a shadow margin would be translucent.
  for (const QPoint& at : {QPoint(0, image.height() / 2), QPoint(image.width() - 1, image.height() / 2),
                           QPoint(image.width() / 2, image.height() - 1)}) {
    EXPECT_EQ(image.pixelColor(at).alpha(), 255) << at.x() << "," << at.y();
  }
  qunsetenv("QUORVANE_COMPOSITOR");
  delete intro.data();
}

TEST_F(FormTest, TheIntroductionLeadsToTheFormWithTheStoredApplication) {
  users.authentication.realname = L"李四";
  QuorvaAuthentication* intro = QuorvaAuthentication::Instance(services);
  intro->show();
  // The click below opens the form and returns only when it closes, so the checks are queued first
  // and run while it is open. The reject at their end lets the click return.
  QTimer::singleShot(0, [&] {
    EditUserAuthenticationInfo* form = EditUserAuthenticationInfo::Existing();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(intro->isVisible());
    EXPECT_EQ(form->findChild<QLineEdit*>("LineEditRealName")->text(), QString::fromUtf8("李四"));
    form->reject();
  });
  QTest::mouseClick(intro->findChild<QPushButton*>("ButtonComit"), Qt::LeftButton);
}

TEST_F(FormTest, OnlyThePictureAreaDragsTheIntroduction) {
  QuorvaAuthentication* intro = QuorvaAuthentication::Instance(services);
  intro->move(100, 100);
  intro->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(intro));
  const QPoint start = intro->pos();
  QWidget* picture = intro->findChild<QWidget*>("WidgetPic");
  QWidget* body = intro->findChild<QLabel*>("LabelContext");
  // The text is tried before the picture. A single shift of (20, 30) is allowed in total, so a
  // text that dragged too would give (40, 60).
  for (QWidget* handle : {body, picture}) {
    const QPoint at = handle->mapToGlobal(QPoint(5, 5));
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPoint(25, 35), at + QPoint(20, 30), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(25, 35), at + QPoint(20, 30), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QApplication::sendEvent(handle, &move);
    QApplication::sendEvent(handle, &release);
  }
  EXPECT_EQ(intro->pos(), start + QPoint(20, 30));
}

// As the client shows the form, skin loaded: the two table boxes keep their
// text whole, and the identity field shows an arrow and opens its menu from
// anywhere on it.
TEST_F(FormTest, BoxesShowTheirTextsWholeAndTheIdentityFieldOpensItsMenu) {
  const testsupport::ScopedSkin skin;
  ASSERT_TRUE(skin.Loaded());
  // Both entries of each list are chosen, which gives the longest text these boxes can get here.
  users.authentication.company_type = L"1,2";
  users.authentication.fields = L"1,2";
  EditUserAuthenticationInfo* form = Open();
  for (const char* name : {"ComboxBoxIndustry", "ComboxBoxGoodField"}) {
    auto* box = form->findChild<CTablePopupComboBox*>(name);
    ASSERT_NE(box, nullptr) << name;
    EXPECT_EQ(box->size(), QSize(134, 20)) << name;
    EXPECT_EQ(BoxCut(box).toStdString(), "") << name;
  }
  auto* identity = form->findChild<CCustomMenuCombox*>("MenuComboxIdentity");
  auto* button = identity->findChild<QPushButton*>("MenuComboxButtonMenu");
  auto* edit = identity->findChild<QLineEdit*>("MenuComboxLineEdit");
  ASSERT_TRUE(button && edit);
  // The button is the box's arrow picture, not a bare light square.
  const QImage arrow(":/personalData/Resources/personaldata/combobox_downarrow.png");
  const QImage shown = button->grab().toImage();
  int arrowPixels = 0, light = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      // The reference colour is read from the arrow picture itself, in the middle of its second
      // row, so the test follows a changed picture. A few matching pixels are enough, since an
      // arrow covers little of the button.
      if (Near(c, arrow.pixelColor(arrow.width() / 2, 1))) ++arrowPixels;
      if (c.lightness() > 200) ++light;
    }
  }
  EXPECT_GT(arrowPixels, 4);
  // A button drawn in the default light style would show here as pixels above 200.
  EXPECT_EQ(light, 0);
  QMenu* menu = identity->findChild<QMenu*>("MenuComboxCustomMenu");
  bool opened = false;
  QTimer poll;
  // The press below blocks in the menu's own event loop. This timer fires inside it, notes that
  // the menu is open and closes it, without which the press would not return.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (menu->isVisible()) {
      opened = true;
      menu->close();
    }
  });
  poll.start(10);
  QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
  EXPECT_TRUE(opened);
  QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
}

}  // namespace
