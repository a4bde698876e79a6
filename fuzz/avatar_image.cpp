// Avatar pictures: a downloaded or chosen file is decoded for the avatar
// change widget (as a circle, on a task) and for the crop panel of the upload
// dialog.  A broken file is refused; one that declares a huge picture is
// refused before its pixels are decoded, so it cannot exhaust memory.
//
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "GuiFuzz.h"
#include "account/AccountSupport.h"
#include "account/ChangeHeadPortrait.h"
#include "account/CropShapes.h"
#include "qtservices/ImageUtils.h"

namespace {

bool WithinLimits(const QImage& image) {
  return image.isNull() || (image.width() <= ImageUtils::kMaxPictureSide &&
                            image.height() <= ImageUtils::kMaxPictureSide &&
                            static_cast<long long>(image.width()) * image.height() <= ImageUtils::kMaxPicturePixels);
}

}  // namespace

// The circle is made at once, not on a task thread.
static accountui::Services InlineTasks() {
  accountui::Services services;
  services.runTask = [](std::function<void()> work) { work(); };
  return services;
}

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
  ImageUtils::ToRingRoundImage(path, QSize(120, 120), 15, 80);

  CPicturePreviewPanel panel(nullptr);
  panel.resize(350, 300);
  panel.SetPicture(path);

  CChangeHeadPortrait change(InlineTasks(), nullptr);
  change.SetHeadPortrait(path);
  fuzz::RunPosted();
  return 0;
}
