#include "Fixture.h"
#include "widgets/framework/FennimorUtil.h"

// The product's icons are the widget library's resources, so this test is
// built only with the widget libraries.
namespace installer_test {
namespace {

using installer::Install;

// Every launcher shows the product's icon, which the installation puts into
// the icon theme at each size; the entries read as the product's.
TEST_F(EngineTest, LaunchersNameTheProductsIconAndTheirTexts) {
  // The icons are the widget library's resources, as in the installer
  // program: a call keeps the library linked.
  ASSERT_EQ(FennimorUtil::DayofMonth(2024, 2), 29);
  MakeStandardPackage();
  ASSERT_TRUE(Install(install_dir_, nullptr));
  installer::RegistryManager registry;
  registry.RegisterAutoRun(Installed("quorvane"));
  registry.AddDesktopShortcut(install_dir_);

  for (int size : installer::kProductIconSizes) {
    QFile resource(QStringLiteral(":/Icon/Resources/hicolor/%1x%1/quorvane.png").arg(size));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly)) << size;
    EXPECT_EQ(ReadBytes(installer::ProductIconFile(size)), resource.readAll()) << size;
  }
  EXPECT_EQ(installer::ProductIconFile(48), QString::fromStdString(platform::xdg::DataHome()) + "/icons/hicolor/48x48/apps/quorvane.png");

  struct Case {
    std::string file;
    const char* name;
  };
  QDir menu(MenuFolder());
  std::vector<Case> cases{{DesktopEntry().toStdString(), "Quorvane"},
                          {platform::autostart::FilePath(registry.ProgramValueName().toStdWString()), "Quorvane"}};
  for (const QString& name : menu.entryList(QDir::Files)) cases.push_back({menu.filePath(name).toStdString(), nullptr});
  ASSERT_EQ(cases.size(), 4u);
  for (const Case& c : cases) {
    platform::desktop::Entry entry;
    ASSERT_TRUE(platform::desktop::Read(c.file, &entry)) << c.file;
    EXPECT_EQ(entry.icon, "quorvane") << c.file;
    if (c.name) {
      EXPECT_EQ(entry.name, c.name) << c.file;
    }
  }
  std::wstring comments;
  ASSERT_TRUE(UninstallValue(L"Comments", &comments));
  EXPECT_EQ(comments, L"证券资讯服务商，二十四小时滚动播报独家财经快讯.");
}

}  // namespace
}  // namespace installer_test
