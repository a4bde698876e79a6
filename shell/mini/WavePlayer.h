#pragma once
// Plays short wave files without waiting; a file asked for while another
// plays is skipped, and a missing audio device means silence.
#include <QString>

namespace mini {

void PlayWave(const QString& path);

}  // namespace mini
