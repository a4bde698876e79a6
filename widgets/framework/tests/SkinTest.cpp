#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QResource>
#include <QString>

#include <functional>

#include "base/MainThread.h"
#include "qtservices/MoveThreadObject.h"
#include "testsupport/QtWait.h"
#include "testsupport/TestEnv.h"
#include "widgets/framework/SkinManager.h"
#include "widgets/framework/StyleSheetSetting.h"

namespace {

const QString kSkin = QStringLiteral(":/skins/Resources/classic_skin.qss");
const QString kPackageFile = QStringLiteral(":/skinpackage/hello.txt");

QString Package() { return QString::fromStdString(testsupport::BinDir()) + "/widgets_skin_test_package.rcc"; }

// The main-thread messages reach the GUI thread through the mover, as in the
// client; a fence message tells when everything posted before it has run.
class SkinManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CMoveThreadObject::RegisterMetaType();
    static CMoveThreadObject mover;
    base::SetMainThreadId(base::CurrentThreadId());
    base::MainThreadMessageManageInstance().Init(CMoveThreadObject::MakeMover(&mover));
    CSkinManager::getInstance();
  }

  void SetUp() override {
    qApp->setStyleSheet(QString());
    base::MainThreadMessageManageInstance().Register(kFence, [this](void*, void*) { ++fences_; }, this);
  }
  void TearDown() override {
    base::MainThreadMessageManageInstance().Unregister(kFence, this);
    QResource::unregisterResource(Package(), QString());
  }

  void Post(int id, qintptr operation, const QString* path) {
    base::MainThreadMessageManageInstance().AsyncEmitObject(id, reinterpret_cast<void*>(operation),
                                                           path ? new QString(*path) : static_cast<QString*>(nullptr));
  }
  void Drain() {
    const int target = fences_ + 1;
    base::MainThreadMessageManageInstance().AsyncEmitA(kFence, nullptr, nullptr, false);
    ASSERT_TRUE(testsupport::QtWaitFor([&] { return fences_ >= target; }));
  }

  static constexpr int kFence = 19999;
  int fences_ = 0;
};

TEST_F(SkinManagerTest, StyleSheetMessageAppliesTheSkinTextWithoutItsByteOrderMark) {
  const QString path = kSkin;
  Post(CSkinManager::kApplyStyleSheet, 0, &path);
  Drain();
  QFile file(kSkin);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(qApp->styleSheet(), QString::fromUtf8(bytes.mid(3)));
  EXPECT_FALSE(qApp->styleSheet().startsWith(QChar(0xFEFF)));
}

TEST_F(SkinManagerTest, StyleSheetMessageWithMissingFileOrNullPathKeepsTheSkin) {
  qApp->setStyleSheet(QStringLiteral("QLabel{color:red;}"));
  const QString missing = QString::fromStdString(testsupport::TestHome()) + "/none.qss";
  Post(CSkinManager::kApplyStyleSheet, 0, &missing);
  Post(CSkinManager::kApplyStyleSheet, 0, nullptr);
  Drain();
  EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QLabel{color:red;}"));
}

TEST_F(SkinManagerTest, PackageMessageRegistersAndUnregistersOnlyForItsOperations) {
  ASSERT_TRUE(QFile::exists(Package()));
  const QString path = Package();
  struct Step {
    qintptr operation;
    const QString* path;
    bool registered_after;
  } steps[] = {
      {3, &path, false},       // never registered: nothing changes
      {5, &path, false},       // outside 0 to 4
      {-1, &path, false},
      {0, &path, false},       // accepted, does nothing
      {4, &path, false},
      {1, nullptr, false},     // null path
      {1, &path, true},
      {3, &path, false},
      {2, &path, true},        // like 1
      {5, &path, true},
      {-1, &path, true},
      {3, nullptr, true},
      {3, &path, false},
  };
  int index = 0;
  for (const Step& step : steps) {
    Post(CSkinManager::kResourcePackage, step.operation, step.path);
    Drain();
    EXPECT_EQ(QFile::exists(kPackageFile), step.registered_after) << "step " << index;
    ++index;
  }
}

TEST_F(SkinManagerTest, OneInstance) { EXPECT_EQ(&CSkinManager::getInstance(), &CSkinManager::getInstance()); }

TEST(StyleSheetSettingTest, BuildsTheRuleFromAFreshLabel) {
  QLabel label;
  StyleSheetSetting setting(&label);
  setting.setProperty("background", "transparent", false)
      .setProperty("border-radius", "36px", false)
      .setProperty("border", "0", false)
      .setProperty(QStringLiteral("margin"), "0", false);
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
  EXPECT_EQ(setting.toString(), QStringLiteral("QLabel#plain{}"));
  setting.setProperty("color", "#ffcc33", true);
  EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel#plain{color:#ffcc33;}"));
}

}  // namespace
