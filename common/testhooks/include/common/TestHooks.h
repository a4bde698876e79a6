#pragma once

// Hooks for the tests of Tallomir and the libraries above: they stand in for
// what a test must not touch (the folder beside the test program, the
// machine's uptime) or empty what a process keeps (the settings store).  They live in the static library tallomir_testhooks,
// built with the tests only; no program links it.
#include <cstdint>
#include <string>

namespace common {
namespace testing {

// Makes GetAppDir (and with it ".channel", "brumtest" and DelSelf) answer
// `folder` instead of the executable's folder; an empty text undoes it.
void SetAppDirForTest(const std::wstring& folder);
// Forgets the remembered answer of IsTestMode.
void ResetTestModeForTest();
// Replaces the monotonic millisecond tick of the server clock (null: the real
// steady clock) and forgets any synchronisation.
void SetServerClockTickForTest(std::uint64_t (*tick_ms)());
// Drops every table of the product's settings store (one per process):
// each case starts from an empty store.
void ClearSettingsForTest();

}  // namespace testing
}  // namespace common
