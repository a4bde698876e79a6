#pragma once

// Exception tracking: with `enable` a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) writes a backtrace file "Quorvane-<pid>.crash" into the
// log folder and then ends the process as the signal would; without it the
// previous handlers come back.  The result tells whether the state changed.
bool EnableTrackException(bool enable);

namespace klavendt {
// The file the handler writes for this process (UTF-8 path).
const char* CrashFilePath();
}  // namespace klavendt
