/*
 * Checks what the loaded widget library brings into the process: pictures and a style sheet read
 * from Qt resource paths, and a helper that brings a window to the front. The resource tests call
 * LoadLibrary first, because the paths resolve only once the resources are registered. Each
 * picture is then read by path and compared with the size in its table row, while the style sheet
 * is examined as a resource, as bytes and as text. The font test depends on the fonts installed on
 * the machine.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QResource>
#include <QString>
#include <QTest>
#include <QWidget>

#include "common/TimeUtils.h"

#include "widgets/framework/UIContextManager.h"

namespace {

// The resources are registered by loading the library; call into it so the
// linker keeps it.
void LoadLibrary() { EXPECT_EQ(UIContextManager::getInstance().GetMainFrame(), nullptr); }

struct PictureCase {
  const char* path;
  int width;
  int height;
};

class PictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureTest, IsCompiledInAtItsSize) {
  LoadLibrary();
  const PictureCase& c = GetParam();
  QImage image(QString::fromUtf8(c.path));
  // Stops here if the path is missing or the picture cannot be decoded, since sizes and pixels
  // would mean nothing then.
  ASSERT_FALSE(image.isNull()) << c.path;
  EXPECT_EQ(image.width(), c.width) << c.path;
  EXPECT_EQ(image.height(), c.height) << c.path;
  // Flat drawings, but drawings: not a blank picture.
  bool drawn = false;
  // Looks for one pixel that is not fully transparent and leaves both loops at the first hit. A
  // picture with alpha 0 throughout leaves `drawn` false.
  for (int y = 0; y < image.height() && !drawn; ++y) {
    for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
  }
  EXPECT_TRUE(drawn) << c.path;
}

// One picture of every group, at the sizes the widgets lay them out.
INSTANTIATE_TEST_SUITE_P(
    EveryGroup, PictureTest,
    ::testing::Values(PictureCase{":/Icon/Resources/quorvane.ico", 64, 64},
                      PictureCase{":/Dialog/Resources/Dialog/close_hover.png", 18, 18},
                      PictureCase{":/prompt/Resources/prompt.png", 131, 37},
                      PictureCase{":/trayIcon/Resources/trayIcon/quit_hover.png", 16, 16},
                      PictureCase{":/MenuCombox/Resources/MenuCombox/point_select.png", 8, 8},
                      PictureCase{":/PersonalCenter/Resources/PersonalCenter/SmallLogV.png", 13, 10},
                      PictureCase{":/PersonalCenter/Resources/PersonalCenter/TelegraphIco.png", 34, 15},
                      PictureCase{":/PersonalCenter/Resources/PersonalCenter/Location.png", 9, 11},
                      PictureCase{":/PersonalCenter/Resources/PersonalCenter/DethDefault.png", 90, 60},
                      PictureCase{":/Settings/Resources/setting/single_choose_yes.png", 12, 12},
                      PictureCase{":/Settings/Resources/setting/logo.png", 20, 20},
                      PictureCase{":/Settings/Resources/logo.png", 36, 36},
                      PictureCase{":/PromptMessage/Resources/PromptMessage/Delete_Ico.png", 35, 35},
                      PictureCase{":/PromptMessage/Resources/PromptMessage/Delete_normal.png", 54, 20},
                      PictureCase{":/PromptMessage/Resources/PromptMessage/Delete_check.png", 14, 14},
                      PictureCase{":/PromptMessage/Resources/PromptMessage/succes.png", 30, 30}));

TEST(SkinFileTest, IsUtf8WithByteOrderMarkAndCrLfLinesStoredUncompressed) {
  LoadLibrary();
  const QString path = QStringLiteral(":/skins/Resources/classic_skin.qss");
  QResource resource(path);
  ASSERT_TRUE(resource.isValid());
  // Asked of the resource itself, because QFile unpacks compressed data and its bytes would not
  // show the difference.
  EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The mark is three bytes long; the ASSERT makes sure that mid(3) below drops just that.
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  // Equal counts mean that no line feed stands without a carriage return before it. One CRLF line
  // and one LF line would give 1 against 2.
  EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
  const QString text = QString::fromUtf8(bytes.mid(3));
  // The colour scheme and the shared scroll bars are in it.
  for (const char* needle : {"#23272d", "#1c1e22", "#141617", "#ffcc33", "#102848", "#404245", "#535457",
                             "QScrollBar:vertical", "min-height: 40px", "min-width: 20px", "微软雅黑"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(needle))) << needle;
  }
}

TEST(UiFontTest, TheChineseUiFontNameIsDrawnWithTheInstalledCjkFont) {
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(14);
  // QFontInfo reports the font actually used, while QFont::family() would just repeat the name
  // asked for.
  EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("WenQuanYi Micro Hei"));
}

TEST(WindowTopTest, LoadingTheLibraryLetsSetWindowTopRestoreShowAndActivateAWidget) {
  LoadLibrary();
  QWidget other;
  other.show();
  QWidget window;
  window.showMinimized();
  // Makes sure the platform really minimized the window; otherwise the check after SetWindowTop
  // would prove nothing.
  ASSERT_TRUE(window.isMinimized());
  common::SetWindowTop(&window);
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));

  // This widget was never shown, so the call must show it and not merely restore or raise it.
  QWidget hidden;
  common::SetWindowTop(&hidden);
  EXPECT_TRUE(hidden.isVisible());
}

}  // namespace
