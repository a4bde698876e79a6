#pragma once
// Plays short wave files without waiting; a file asked for while another
// plays is skipped, and a missing audio device means silence.
#include <QString>

namespace mini {

void PlayWave(const QString& path);
// From the first call on, the sound backend's complaint that no sound server
// runs reaches the terminal and the log once; later ones are dropped, and
// PlayWave plays nothing more.
void QuietSoundServerNoise();
bool NoSoundServer();

}  // namespace mini
