#include "mini/WavePlayer.h"

#include <QSoundEffect>
#include <QUrl>

namespace mini {
void PlayWave(const QString& path) {
  // One effect for the process, reused: a new toast while it plays stays silent.
  static QSoundEffect* effect = new QSoundEffect;
  if (effect->isPlaying()) return;
  effect->setSource(QUrl::fromLocalFile(path));
  effect->play();
}

}  // namespace mini
