#pragma once

// Exception tracking: with `enable` a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) writes a dump "Quorvane-<pid>.crash" into the log folder
// (the signal, the build's version and the backtrace; the next start uploads
// it, see CrashUploads.h) and then ends the process as the signal would; without it the
// previous handlers come back.  The result tells whether the state changed.
bool EnableTrackException(bool enable);

namespace klavendt {
// The file the handler writes for this process (UTF-8 path).
const char* CrashFilePath();
}  // namespace klavendt
