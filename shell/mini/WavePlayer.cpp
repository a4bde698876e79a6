#include "mini/WavePlayer.h"

#include <QSoundEffect>
#include <QUrl>

#include <atomic>

#include "base/ProgramLog.h"

namespace mini {

namespace {

std::atomic<QtMessageHandler> g_previous{nullptr};
std::atomic<bool> g_noSoundServer{false};

// Qt's sound backend complains on every attempt where no sound server runs.
void SoundServerNoiseOnce(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("PulseAudioService:"))) {
    if (g_noSoundServer.exchange(true)) return;
    WriteProgramLogNoMask(L"no sound server, flashes stay silent: %s", text.toStdWString().c_str());
  }
  if (const QtMessageHandler previous = g_previous.load()) previous(type, context, text);
}

}  // namespace

void QuietSoundServerNoise() {
  // On top of whatever handler is in place now.
  const QtMessageHandler current = qInstallMessageHandler(SoundServerNoiseOnce);
  if (current != SoundServerNoiseOnce) g_previous.store(current);
}

bool NoSoundServer() { return g_noSoundServer.load(); }

void PlayWave(const QString& path) {
  QuietSoundServerNoise();
  if (NoSoundServer()) return;
  // One effect for the process, reused: a new toast while it plays stays silent.
  static QSoundEffect* effect = new QSoundEffect;
  if (effect->isPlaying()) return;
  effect->setSource(QUrl::fromLocalFile(path));
  effect->play();
}

}  // namespace mini
