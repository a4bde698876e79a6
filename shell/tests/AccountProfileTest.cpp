// The profile editor with a stand-in user centre answering from worker
// threads: what it shows, what it sends, its answers, the city list, and
// that a late answer never reaches a newer editor.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "base/TimeScale.h"

#include "AccountFakes.h"
#include "AccountTestSupport.h"
#include "ShellTestSupport.h"
#include "account/ChangeHeadPortrait.h"
#include "account/EditUserInfoWidget.h"
#include "testsupport/ScopedSkin.h"
#include "widgets/controls/CListPopupComboBox.h"

using namespace accounttest;
using shelltest::WaitGui;

namespace {

// Drives the profile editor through a user centre object owned by the fixture, which
// `services.users` hands out. A test first shapes `users.detail` and `users.config`, then Open()
// shows the editor and Save() clicks its button; the sent profile lands in `users.modified`, and
// AnswerModify() plays the reply, whose effect is awaited with WaitGui. Because the editor is
// reached through the static Instance() and Existing(), it can outlast a test body, so TearDown
// removes it and the prompts. The city list test needs none of this and reads the resource through
// static methods.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::InitGuiThread();
    users.detail.uname = L"Trader";
    users.detail.sex = 1;
    users.detail.avatar = L"http://127.0.0.1/stored.png";
    users.detail.avatarPath = Picture(dir, "stored.png", QColor(20, 40, 220)).toStdWString();
    users.config.plate = {{L"1", L"银行"}, {L"2", L"券商"}};
    users.config.invest_style = {{L"1", L"价值"}, {L"2", L"其他"}};
    users.config.investment = {{L"1", L"10万以下"}, {L"2", L"保密"}};
    // Hands out the address of a fixture member, so no editor may use these services after the
    // fixture is gone; TearDown deletes the editor while `users` still exists.
    services.users = [this] { return &users; };
  }
  void TearDown() override {
    // Several tests end with their editor open. It must go before the next test opens one, which
    // has its own `users` and `services`.
    if (CEditUserInfoWidget* editor = CEditUserInfoWidget::Existing()) delete editor;
    ClosePrompts();
  }
  CEditUserInfoWidget* Open() {
    CEditUserInfoWidget* editor = CEditUserInfoWidget::Instance(services);
    // Gives the geometry checks a known area: the industry list has to fit into these 358 x 559
    // pixels.
    editor->setFixedSize(358, 559);
    editor->show();
    // An ASSERT macro returns without a value and so cannot be used in a function that returns the
    // editor; a failure here is recorded and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
    return editor;
  }
  static QString Text(CEditUserInfoWidget* editor, const char* box) {
    return editor->findChild<CComboBox*>(box)->GetCurrentText();
  }
  static void Save(CEditUserInfoWidget* editor) {
    QTest::mouseClick(editor->findChild<QPushButton*>("PersonalOkButton"), Qt::LeftButton);
  }
  // Samples one pixel near the top edge, at (60, 10), as the mark of which picture is shown. With
  // no picture yet it returns an invalid colour, whose channels read as 0, so waits for the
  // colours used here simply go on.
  QColor PortraitColour(CEditUserInfoWidget* editor) {
    const QImage image = editor->HeadPortrait()->Picture()->pixmap(Qt::ReturnByValue).toImage();
    return image.isNull() ? QColor() : image.pixelColor(60, 10);
  }

  QTemporaryDir dir;
  AccountUserCenter users;
  accountui::Services services;
};

TEST_F(ProfileTest, EmptyFieldsShowTheirPlaceholdersAndAreSentBack) {
  CEditUserInfoWidget* editor = Open();
  EXPECT_EQ(editor->windowTitle(), QString::fromUtf8("修改资料"));
  EXPECT_EQ(editor->findChild<QLineEdit*>()->text(), "Trader");
  EXPECT_TRUE(editor->findChildren<QRadioButton*>()[0]->isChecked());  // 男
  // 其他 and 保密 are also real options, both with id 2 in the lists of SetUp. An editor that took the
  // placeholder for a choice would send "2" or the title below instead of an empty string.
  EXPECT_EQ(Text(editor, "PersonalInvestmentStyle"), QString::fromUtf8("其他"));
  EXPECT_EQ(Text(editor, "PersonalInvestmentCapital"), QString::fromUtf8("保密"));
  EXPECT_EQ(Text(editor, "PersonalHostCity"), QString::fromUtf8("暂无"));
  Save(editor);
  // Read straight after the click without waiting: the request must reach the user centre within
  // the click itself. Only the answers are waited for.
  ASSERT_EQ(users.modified.size(), 1u);
  const UserDetail& sent = users.modified[0];
  EXPECT_EQ(sent.uname, L"Trader");
  EXPECT_EQ(sent.sex, 1);
  // The placeholders are not values: what was read (nothing) goes back.
  EXPECT_EQ(sent.investment, L"");
  EXPECT_EQ(sent.city, L"");
  EXPECT_EQ(sent.invest_style, L"");
  EXPECT_EQ(sent.attention_industry, L"");
  // Without a new avatar the stored picture goes back whole, file included.
  EXPECT_EQ(sent.avatar, users.detail.avatar);
  EXPECT_EQ(sent.avatarPath, users.detail.avatarPath);
  // No answer has been given, so the button must still be disabled; this keeps a second save from
  // going out while the first is pending.
  EXPECT_FALSE(editor->findChild<QPushButton*>("PersonalOkButton")->isEnabled());
}

// Opened and saved without a change, the profile goes back as it was read,
// whether the service named an option by id or by title, the introduction
// included; a changed choice goes back in the form its value was read in.
TEST_F(ProfileTest, ValuesGoBackAsReadAndChangesInTheirOwnForm) {
  users.config.plate = {{L"1", L"银行"}, {L"2", L"证券"}, {L"3", L"半导体"}};
  // The ids of the two single-choice lists do not overlap (31 and 32 against 41 and 42), so a
  // value looked up in the wrong list finds nothing.
  users.config.invest_style = {{L"31", L"稳健"}, {L"32", L"激进"}};
  users.config.investment = {{L"41", L"股票"}, {L"42", L"债券"}};
  users.detail.intro = L"简介100001";
  users.detail.city = L"上海";
  // The two cases mirror each other, so each field is read once by title and once by id. Adding
  // option 3 to "银行,证券" gives "银行,证券,半导体", but to "1,2" it gives "1,2,3"; choosing option 42 sends
  // "42" after "41" and "债券" after "股票".
  const struct {
    const char* name;
    const wchar_t* industry;  // as read
    const wchar_t* style;
    const wchar_t* investment;
    const wchar_t* industryChanged;  // with 半导体 added
    const wchar_t* investmentChanged;  // with 债券 chosen
  } cases[] = {{"titles and an id", L"银行,证券", L"31", L"41", L"银行,证券,半导体", L"42"},
               {"ids and a title", L"1,2", L"稳健", L"股票", L"1,2,3", L"债券"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    users.detail.attention_industry = c.industry;
    users.detail.invest_style = c.style;
    users.detail.investment = c.investment;
    // The record lives in the fixture and would carry over from the first case, while the indices
    // 0 and 1 below count the saves of this case alone.
    users.modified.clear();
    CEditUserInfoWidget* editor = Open();
    EXPECT_EQ(Text(editor, "PersonalFocusIndustry"), QString::fromUtf8("银行,证券"));
    EXPECT_EQ(Text(editor, "PersonalInvestmentStyle"), QString::fromUtf8("稳健"));
    EXPECT_EQ(Text(editor, "PersonalInvestmentCapital"), QString::fromUtf8("股票"));
    EXPECT_EQ(Text(editor, "PersonalHostCity"), QString::fromUtf8("上海"));
    Save(editor);
    ASSERT_EQ(users.modified.size(), 1u);
    EXPECT_EQ(users.modified[0].attention_industry, c.industry);
    EXPECT_EQ(users.modified[0].invest_style, c.style);
    EXPECT_EQ(users.modified[0].investment, c.investment);
    EXPECT_EQ(users.modified[0].city, L"上海");
    EXPECT_EQ(users.modified[0].intro, L"简介100001");

    users.AnswerModify(1);  // refused: the editor stays for a second try
    QPushButton* ok = editor->findChild<QPushButton*>("PersonalOkButton");
    // The refusal takes effect later in the GUI thread. Until then the button is disabled and a
    // second click would send nothing.
    ASSERT_TRUE(WaitGui([&] { return ok->isEnabled(); }));
    // The argument is the option's id, not its row, as 42 in a list of two shows. In the industry
    // box the pick is added to the two already chosen; in the investment box it replaces the old
    // one.
    editor->findChild<CComboBox*>("PersonalFocusIndustry")->SetSelectedItem(3);
    editor->findChild<CComboBox*>("PersonalInvestmentCapital")->SetSelectedItem(42);
    Save(editor);
    ASSERT_EQ(users.modified.size(), 2u);
    EXPECT_EQ(users.modified[1].attention_industry, c.industryChanged);
    EXPECT_EQ(users.modified[1].investment, c.investmentChanged);
    EXPECT_EQ(users.modified[1].invest_style, c.style);
    EXPECT_EQ(users.modified[1].intro, L"简介100001");
    // The next case has to open an editor built from the changed `users.detail`, so this one
    // cannot stay.
    delete editor;
    ClosePrompts();
  }
}

TEST_F(ProfileTest, ShortNicknamesAreRefusedBeforeAnythingIsSent) {
  CEditUserInfoWidget* editor = Open();
  QLineEdit* nickname = editor->findChild<QLineEdit*>();
  const struct {
    const char* text;
    const char* prompt;
  } cases[] = {{"a", "昵称不能少于2个字符"}, {"", "昵称不能为空"}};
  for (const auto& c : cases) {
    ClosePrompts();
    nickname->setText(QString::fromUtf8(c.text));
    Save(editor);
    // The prompt of a refusal made by the editor itself is searched among the editor's children;
    // the prompts that follow an answer are searched among the top-level windows.
    EXPECT_EQ(PromptText(editor), QString::fromUtf8(c.prompt));
    EXPECT_EQ(nickname->property("WidgetState").toString(), "error");
    // Nothing was sent, so no answer will come to enable the button again; it has to stay usable.
    EXPECT_TRUE(editor->findChild<QPushButton*>("PersonalOkButton")->isEnabled());
  }
  EXPECT_TRUE(users.modified.empty());
  // At most 16 characters can be typed.
  nickname->clear();
  // Typed as key events, 17 letters from a to q; the q is dropped.
  QTest::keyClicks(nickname, "abcdefghijklmnopq");
  EXPECT_EQ(nickname->text(), "abcdefghijklmnop");
}

TEST_F(ProfileTest, RefusalsShowTheirTextAndLeaveTheEditorOpen) {
  // Code 140 has its own text and an empty message falls back to 操作失败, while a message that came
  // with the answer is shown as it is, for the negative code as well.
  const struct {
    int code;
    const wchar_t* message;
    const char* shown;
  } cases[] = {
      {140, L"", "该昵称已存在"}, {1, L"", "操作失败"}, {1, L"不行", "不行"}, {-1, L"网络链接错误，请检查您的网络设置！", "网络链接错误，请检查您的网络设置！"}};
  CEditUserInfoWidget* editor = Open();
  QPushButton* ok = editor->findChild<QPushButton*>("PersonalOkButton");
  for (const auto& c : cases) {
    ClosePrompts();
    Save(editor);
    users.AnswerModify(c.code, c.message);
    ASSERT_TRUE(WaitGui([&] { return ok->isEnabled(); })) << c.code;
    // Read as soon as the button is enabled again, so the prompt must be shown in handling the
    // same answer, not some time after it.
    EXPECT_EQ(PromptText(), QString::fromUtf8(c.shown)) << c.code;
    EXPECT_EQ(CEditUserInfoWidget::Existing(), editor);
  }
}

TEST_F(ProfileTest, SuccessClosesAndTheNextOpeningBuildsANewEditor) {
  // The QPointer turns null when the editor is destroyed, so the wait below proves deletion and
  // not just a hidden window. The success prompt is read after that and therefore must not belong
  // to the editor.
  QPointer<CEditUserInfoWidget> editor = Open();
  Save(editor);
  users.AnswerModify(0);
  ASSERT_TRUE(WaitGui([&] { return editor.isNull(); }));
  EXPECT_EQ(PromptText(), QString::fromUtf8("修改成功"));
  EXPECT_EQ(CEditUserInfoWidget::Existing(), nullptr);
  EXPECT_NE(CEditUserInfoWidget::Instance(services), nullptr);
}

TEST_F(ProfileTest, ALateAnswerForADestroyedEditorNeverReachesItsSuccessor) {
  QPointer<CEditUserInfoWidget> first = Open();
  Save(first);
  // Closes the editor while its save is still unanswered; the answer is held back until the second
  // editor is open.
  first->reject();
  ASSERT_TRUE(WaitGui([&] {
    // Deferred deletes can be held back while events are processed from inside a running function,
    // so they are sent by hand here; otherwise the wait might never see the editor go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return first.isNull();
  }));
  CEditUserInfoWidget* second = Open();
  // A success delivered to the wrong editor would accept and close it, which this spy and the
  // checks on visibility would show.
  QSignalSpy accepted(second, &QDialog::accepted);
  users.AnswerModify(0);
  bool passed = false;
  // Nothing is expected to happen, so there is no state to wait for. The zero timer shows instead
  // that the event loop has run after the answer.
  QTimer::singleShot(0, [&] { passed = true; });
  ASSERT_TRUE(WaitGui([&] { return passed; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(accepted.count(), 0);
  EXPECT_EQ(CEditUserInfoWidget::Existing(), second);
  EXPECT_TRUE(second->isVisible());
}

TEST_F(ProfileTest, WithoutAnAvatarTheSexChoosesTheDefaultPicture) {
  // The empty address is what marks the user as having no picture, although `avatarPath` still
  // names a file, the default one.
  users.detail.avatar.clear();
  users.detail.sex = 0;
  users.detail.avatarPath = accountui::DefaultHeadPicture(0).toStdWString();
  CEditUserInfoWidget* editor = Open();
  const QList<QRadioButton*> sexes = editor->findChildren<QRadioButton*>();  // 男, 女, 保密
  const struct {
    int button;
    QColor back;
  } cases[] = {{0, QColor(0x2f, 0x5d, 0x8a)}, {1, QColor(0x8a, 0x2f, 0x5d)}, {2, QColor(0x4a, 0x4f, 0x56)}};
  for (const auto& c : cases) {
    sexes[c.button]->click();
    // Near() allows a difference below 8 in each channel: for 0x2f, which is 47, red may read 40
    // to 54. The three backgrounds lie much further apart than that, so one cannot pass for
    // another.
    EXPECT_TRUE(WaitGui([&] { return Near(PortraitColour(editor), c.back); })) << c.button;
  }
}

TEST_F(ProfileTest, WithAnAvatarTheSexKeepsThePicture) {
  CEditUserInfoWidget* editor = Open();
  // The stored picture must be up before the click, or the last check could meet a portrait that
  // was still empty.
  ASSERT_TRUE(WaitGui([&] { return Near(PortraitColour(editor), QColor(20, 40, 220)); }));
  editor->findChildren<QRadioButton*>()[1]->click();
  bool passed = false;
  // Gives a wrongly chosen default picture time to appear before the colour is read again.
  QTimer::singleShot(base::ScaledMs(100), [&] { passed = true; });
  ASSERT_TRUE(WaitGui([&] { return passed; }));
  EXPECT_TRUE(Near(PortraitColour(editor), QColor(20, 40, 220)));
}

TEST(CityList, TheShippedListHasItsLettersAndHeaders) {
  const CityMap cities =
      CEditUserInfoWidget::ReadCityList(":/personalData/Resources/personaldata/citylist.json");
  size_t names = 0;
  QString letters;
  for (const auto& group : cities) {
    names += group.second.size();
    letters += QLatin1Char(group.first);
    for (const CityItem& item : group.second) EXPECT_EQ(item.id, -1);
  }
  EXPECT_EQ(names, 388u);
  // The groups come out in alphabetical order; I, O, U and V have no cities and no group.
  EXPECT_EQ(letters, "ABCDEFGHJKLMNPQRSTWXYZ");
  // The 22 letters are spread over 5 headers without splitting a letter's group: 22 is 5 times 4
  // with 2 left over, and the last two headers take one more each, giving 4, 4, 4, 5 and 5.
  EXPECT_EQ(CEditUserInfoWidget::CityHeaderLabels(cities, 5),
            QStringList({"ABCD", "EFGH", "JKLM", "NPQRS", "TWXYZ"}));
  EXPECT_TRUE(CEditUserInfoWidget::CityHeaderLabels(CityMap(), 5).isEmpty());
  EXPECT_TRUE(CEditUserInfoWidget::ReadCityList(":/nothing.json").empty());
}

}  // namespace

// The four boxes show their texts whole (the combo inside each box fits it),
// and the industries' list opens inside the editor.
TEST_F(ProfileTest, BoxesFitTheirTextsAndTheIndustryListStaysInTheEditor) {
  // As the client shows it: its skin styles the boxes too.
  const testsupport::ScopedSkin skin;
  // Without the skin the sizes and fonts measured below would be those of unstyled boxes.
  ASSERT_TRUE(skin.Loaded());
  users.config.plate.clear();
  // Thirty entries make a list long enough to run out of the editor if its height were not held;
  // the two options of SetUp would not test that.
  for (int i = 1; i <= 30; ++i) users.config.plate.push_back({std::to_wstring(i), L"行业" + std::to_wstring(i)});
  users.detail.attention_industry = L"1,2";
  users.detail.invest_style = L"1";
  users.detail.investment = L"1";
  CEditUserInfoWidget* editor = Open();
  for (const char* name : {"PersonalFocusIndustry", "PersonalInvestmentStyle", "PersonalInvestmentCapital",
                           "PersonalHostCity"}) {
    auto* box = editor->findChild<CComboBox*>(name);
    ASSERT_NE(box, nullptr) << name;
    EXPECT_EQ(box->size(), QSize(134, 20)) << name;
    // BoxCut() returns an empty string when all fits and otherwise names the part and its size, so
    // comparing texts puts the reason into the failure message.
    EXPECT_EQ(BoxCut(box).toStdString(), "") << name;
  }
  auto* industries = editor->findChild<CComboBox*>("PersonalFocusIndustry");
  QComboBox* inner = industries->findChild<QComboBox*>();
  inner->showPopup();
  // The list sits in a window of its own, so its geometry is in screen coordinates, as is that of
  // the editor, and the two can be compared directly.
  QWidget* popup = inner->view()->window();
  ASSERT_TRUE(WaitGui([&] { return popup->isVisible(); }));
  EXPECT_TRUE(editor->geometry().contains(popup->geometry()))
      << popup->geometry().x() << "," << popup->geometry().y() << " " << popup->width() << "x" << popup->height();
  inner->hidePopup();
}
