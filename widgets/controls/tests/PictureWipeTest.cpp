// The cache folder of earlier runs is emptied once, before this run hands
// out its first cache path; the persistent folder is never touched.  A
// program of its own: the wipe happens once per process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/Paths.h"
#include "widgets/controls/PictureControl.h"

namespace {

void Touch(const QString& path) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("old");
}

TEST(PictureWipeTest, OnceBeforeTheFirstPathEvenForANewSubFolder) {
  const QString data = QString::fromStdWString(common::GetProductDataFolder());
  Touch(data + "/PictureCache/Old/a.png");
  Touch(data + "/PictureCache/Kept/.hidden");
  Touch(data + "/PersistentPictureCache/Portrait/p.png");

  // The first request names a sub-folder that did not exist.
  const QString fresh = PictureControl::CreatPictureCachePath("Fresh");
  EXPECT_EQ(fresh, data + "/PictureCache/Fresh");
  EXPECT_TRUE(QDir(fresh).exists());
  EXPECT_EQ(QDir(data + "/PictureCache").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Fresh"});
  EXPECT_TRUE(QFileInfo::exists(data + "/PersistentPictureCache/Portrait/p.png"));

  // Files handed out from now on stay for the rest of the run.
  Touch(fresh + "/new.png");
  EXPECT_EQ(PictureControl::CreatPictureCachePath("Fresh"), fresh);
  EXPECT_EQ(PictureControl::CreatPictureCachePath("Other"), data + "/PictureCache/Other");
  EXPECT_TRUE(QFileInfo::exists(fresh + "/new.png"));
  EXPECT_EQ(PictureControl::CreatePersistentPictureCachePath("Portrait"), data + "/PersistentPictureCache/Portrait");
  EXPECT_TRUE(QFileInfo::exists(data + "/PersistentPictureCache/Portrait/p.png"));
}

}  // namespace
