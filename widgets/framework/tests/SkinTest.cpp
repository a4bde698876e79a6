/*
 * Checks the two ways styles are set: CSkinManager loads a style sheet file into the whole
 * application, and StyleSheetSetting edits the single rule of one widget. A setting reads the
 * widget's current sheet when it is constructed and keeps the pairs itself. setProperty changes
 * those pairs, and the widget sees them only when the last argument is true.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QString>

#include "testsupport/TestEnv.h"
#include "widgets/framework/SkinManager.h"
#include "widgets/framework/StyleSheetSetting.h"

namespace {

const QString kSkin = QStringLiteral(":/skins/Resources/classic_skin.qss");

class SkinManagerTest : public ::testing::Test {
 protected:
  // The application's style sheet is shared by all tests in the process, so each one starts from
  // an empty sheet.
  void SetUp() override { qApp->setStyleSheet(QString()); }
};

TEST_F(SkinManagerTest, AStyleSheetFileBecomesTheSkinWithoutItsByteOrderMark) {
  CSkinManager::ApplyStyleSheet(kSkin);
  QFile file(kSkin);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The UTF-8 byte order mark is three bytes long, so the expected text starts at byte 3 of the
  // file.
  EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(bytes.mid(3)));
  EXPECT_FALSE(qApp->styleSheet().startsWith(QChar(0xFEFF)));
}

TEST_F(SkinManagerTest, AFileThatCannotBeReadKeepsTheSkin) {
  // A sheet set beforehand shows that a failed load leaves the old skin in place instead of
  // clearing it.
  qApp->setStyleSheet(QStringLiteral("QLabel{color:red;}"));
  CSkinManager::ApplyStyleSheet(QString::fromStdString(testsupport::TestHome()) + "/none.qss");
  CSkinManager::ApplyStyleSheet(QString());
  EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QLabel{color:red;}"));
}

TEST_F(SkinManagerTest, OneInstance) { EXPECT_EQ(&CSkinManager::getInstance(), &CSkinManager::getInstance()); }

TEST(StyleSheetSettingTest, BuildsTheRuleFromAFreshLabel) {
  QLabel label;
  StyleSheetSetting setting(&label);
  setting.setProperty("background", "transparent", false)
      .setProperty("border-radius", "36px", false)
      .setProperty("border", "0", false)
      .setProperty(QStringLiteral("margin"), "0", false);
  // Four pairs are held by now, but none was applied; the next call passes true and writes all
  // five at once, sorted by name and not in the order they were set.
  EXPECT_TRUE(label.styleSheet().isEmpty());
  setting.setProperty("padding", QStringLiteral("0"), true);
  EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel{background:transparent;border:0;border-radius:36px;margin:0;padding:0;}"));
}

TEST(StyleSheetSettingTest, ReadsTheWidgetsRuleAndWritesItBackWithTheObjectName) {
  QLabel label;
  label.setObjectName("title");
  label.setStyleSheet("QLabel#title{color:red;font-size:12px}");
  StyleSheetSetting setting(&label);
  EXPECT_EQ(setting.toString(), QStringLiteral("QLabel#title{color:red;}"));  // the last pair has no ";"
  setting.setProperty("font-size", "14px", true);
  EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel#title{color:red;font-size:14px;}"));
  setting.setProperty("color", "blue", true);
  // Setting a name again replaces its value, so the rule keeps one color pair.
  setting.setProperty("color", "green", true);
  EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel#title{color:green;font-size:14px;}"));
}

struct ParseCase {
  const char* sheet;
  const char* expected;
};

class StyleSheetParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StyleSheetParse, KeepsNamesAndValuesAsWritten) {
  QLabel label;
  label.setStyleSheet(QString::fromUtf8(GetParam().sheet));
  StyleSheetSetting setting(&label);
  EXPECT_EQ(setting.toString(), QString::fromUtf8(GetParam().expected));
}

// A sheet without braces is taken as bare pairs and gets the class name as selector. Spaces inside
// a pair stay, those after the last semicolon go. Names sort by character code, so "B" comes
// before "a". Text that forms no finished pair, like "color", is dropped.
INSTANTIATE_TEST_SUITE_P(Table, StyleSheetParse,
                         ::testing::Values(ParseCase{"color:red;", "QLabel{color:red;}"},
                                           ParseCase{"{ color : red ; }", "QLabel{ color : red ;}"},
                                           ParseCase{"QLabel{b:2;a:1;}", "QLabel{a:1;b:2;}"},
                                           ParseCase{"QLabel{B:1;a:2;}", "QLabel{B:1;a:2;}"},
                                           ParseCase{"QLabel{}", "QLabel{}"},
                                           ParseCase{"QLabel{color}", "QLabel{}"}));

TEST(StyleSheetSettingTest, WithoutStyleSheetStartsEmpty) {
  QLabel label;
  label.setObjectName("plain");
  StyleSheetSetting setting(&label);
  // With no sheet to read, the selector comes from the class and the object name, followed by an
  // empty rule.
  EXPECT_EQ(setting.toString(), QStringLiteral("QLabel#plain{}"));
  setting.setProperty("color", "#ffcc33", true);
  EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel#plain{color:#ffcc33;}"));
}

}  // namespace
