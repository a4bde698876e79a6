// Avatar pictures: a downloaded or chosen file is decoded for the avatar
// change widget (as a circle, on a task) and for the crop panel of the upload
// dialog.  A broken file is refused; one that declares a huge picture is
// refused before its pixels are decoded, so it cannot exhaust memory.
//
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "GuiFuzz.h"
#include "account/AccountSupport.h"
#include "account/ChangeHeadPortrait.h"
#include "account/CropShapes.h"
#include "base/TaskManager.h"
#include "qtservices/ImageUtils.h"

namespace {

bool WithinLimits(const QImage& image) {
  return image.isNull() || (image.width() <= ImageUtils::kMaxPictureSide &&
                            image.height() <= ImageUtils::kMaxPictureSide &&
                            static_cast<long long>(image.width()) * image.height() <= ImageUtils::kMaxPicturePixels);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Application();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Application();
  const QString path = QDir::homePath() + "/avatar.png";
  {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fuzz::Expect(WithinLimits(ImageUtils::ReadPicture(path)));
  ImageUtils::RingRoundImage(ImageUtils::ReadPicture(path, nullptr, QSize(120, 120)), QSize(120, 120), 15, 80);

  CPicturePreviewPanel panel(nullptr);
  panel.resize(350, 300);
  panel.SetPicture(path);

  CChangeHeadPortrait change(accountui::Services(), nullptr);
  change.SetHeadPortrait(path);
  // The circle is made on a task: waited for before the next input.
  base::TaskManagerInstance().RevokeAllTasks(false);
  fuzz::RunPosted();
  return 0;
}
