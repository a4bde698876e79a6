#pragma once
// Plays short wave files without waiting; a file asked for while another
// plays is skipped, and a missing audio device means silence.
#include <QString>

#include <functional>

namespace mini {

void PlayWave(const QString& path);
// Tests see every request here instead of the audio device (empty: the device).
void SetWaveSinkForTest(std::function<void(const QString&)> sink);

}  // namespace mini
