// The installer's lists from a package: the input's first part is a copy
// list (CopyFiles from a package folder into an installation), its second
// part lines added to the installation's marker (CallDelBat removes what it
// lists).  The package holds links to a folder and a file outside both
// folders; whatever the lines say, nothing outside is read into the
// installation or removed, and no link is followed.
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "common/Paths.h"
#include "common/TestHooks.h"
#include "installer/Engine.h"

namespace {

void Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) __builtin_trap();
  file.write(bytes);
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// No file in `folder` (links not followed) holds the outside file's bytes.
bool NothingFromOutside(const QString& folder) {
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && Read(path).startsWith("outside")) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(data, size, 2);
  std::string pattern = QDir::temp().filePath("quorvane-installer-XXXXXX").toStdString();
  if (!mkdtemp(pattern.data())) __builtin_trap();
  const QString root = QString::fromStdString(pattern);
  const QString package = root + "/package", install = root + "/install", outside = root + "/outside";
  Write(outside + "/secret", "outside secret");
  Write(outside + "/sub/deeper", "outside deeper");
  Write(package + "/quorvane", "client");
  Write(package + "/sub/lib.so", "library");
  Write(package + "/sub/deeper", "package deeper");
  if (!QFile::link(outside, package + "/linkdir") || !QFile::link(outside + "/secret", package + "/linkfile") ||
      !QFile::link(outside, package + "/sub/up")) {
    __builtin_trap();
  }
  Write(package + "/install.list", QByteArray::fromStdString(parts[0]));
  QDir().mkpath(install);

  common::testing::SetAppDirForTest(package.toStdWString());
  installer::CopyFiles(install, QStringLiteral("install.list"));
  if (!NothingFromOutside(install)) __builtin_trap();

  // The removal: the marker as the copies left it, and the input's lines.
  if (parts.size() > 1) {
    QStringList lines;
    for (const QByteArray& line : QByteArray::fromStdString(parts[1]).split('\n')) lines << QString::fromUtf8(line);
    installer::MergeInstallMarker(install, lines);
  }
  // Links in the installation too (unless a copy took the names).
  QFile::link(outside, install + "/linkdir");
  QFile::link(outside + "/secret", install + "/linkfile");
  common::testing::SetAppDirForTest(install.toStdWString());
  installer::CallDelBat();
  common::testing::SetAppDirForTest(L"");
  if (Read(outside + "/secret") != "outside secret" || Read(outside + "/sub/deeper") != "outside deeper" ||
      Read(package + "/quorvane") != "client" || Read(package + "/sub/lib.so") != "library") {
    __builtin_trap();
  }
  QDir(root).removeRecursively();
  return 0;
}
