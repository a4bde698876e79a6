#pragma once

// Fixed values of the installer: the names of the programs it copies and
// ends, and the settings the uninstall entry and the old-generation clean-ups
// take.
namespace installer {
namespace settings {

// The client's main program, the installer as the package carries it, and
// the uninstaller copy made from it in the installation folder.
constexpr const wchar_t* kMainProgram = L"quorvane";
constexpr const wchar_t* kPackageInstaller = L"Zeptaris";
constexpr const wchar_t* kUninstaller = L"Remvale";
// The test-mode marker file, removed from the installation folder.
constexpr const wchar_t* kTestFile = L"brumtest";

// The uninstall entry's publisher and its one-line description.
constexpr const wchar_t* kPublisher = L"Hollorin";
constexpr const wchar_t* kComments = L"证券资讯服务商，二十四小时滚动播报独家财经快讯.";

// The older managed-code generation's product code and its packed form.  No
// such generation was ever installed on this system, so both are empty and
// their removal only logs.
constexpr const wchar_t* kOldProductCode = L"";
constexpr const wchar_t* kOldPackedProductCode = L"";

}  // namespace settings
}  // namespace installer
