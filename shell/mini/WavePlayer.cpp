#include "mini/WavePlayer.h"

#include <QSoundEffect>
#include <QUrl>

namespace mini {
namespace {
std::function<void(const QString&)>& Sink() {
  static std::function<void(const QString&)> sink;
  return sink;
}
}  // namespace

void SetWaveSinkForTest(std::function<void(const QString&)> sink) { Sink() = std::move(sink); }

void PlayWave(const QString& path) {
  if (Sink()) {
    Sink()(path);
    return;
  }
  // One effect for the process, reused: a new toast while it plays stays silent.
  static QSoundEffect* effect = new QSoundEffect;
  if (effect->isPlaying()) return;
  effect->setSource(QUrl::fromLocalFile(path));
  effect->play();
}

}  // namespace mini
