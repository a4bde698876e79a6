/*
 * Checks the process, lock and file helpers against real programs, copies of /bin/sleep and small
 * shell scripts started by the tests, under the folder TestHome() returns. The tests that start a
 * sleep first wait until it shows up, then act on it through a helper and ask the Child object
 * whether it ended. The app folder and the signal state belong to the whole test process, so tests
 * that change them put them back. Later tests cover copying, removing and trashing files, and the
 * conditions under which the program may delete its own folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/Paths.h"
#include "common/Process.h"
#include "common/Strings.h"
#include "common/TestHooks.h"
#include "platform/Processes.h"
#include "testsupport/TestEnv.h"

namespace {

std::wstring W(const std::string& s) { return common::s2ws(s); }

// The temporary stream is destroyed at the end of its statement, so the text is on disk and the
// file closed before chmod and before a script is run. chmod sets the exact mode, whatever the
// umask is.
void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// A copy of /bin/sleep under another name, so only this test's processes
// carry that name.
std::string SleepCopy(const std::string& folder, const std::string& name) {
  // The quotes let the folder contain spaces, as "app dir" does elsewhere here; neither the folder
  // nor the name may contain a single quote.
  std::system(("mkdir -p '" + folder + "' && cp /bin/sleep '" + folder + "/" + name + "'").c_str());
  return folder + "/" + name;
}

// Starts the program with the argument 30, so a sleep left behind by a failed test ends by itself.
// ASSERT cannot be used in a function that returns a value, so callers must check the pointer
// before using it.
std::shared_ptr<platform::process::Child> Start(const std::string& program) {
  std::shared_ptr<platform::process::Child> child =
      platform::process::SpawnChild(program, {"30"}, platform::process::SpawnOptions());
  EXPECT_TRUE(child);
  return child;
}

bool Alive(int pid) {
  for (const auto& p : platform::process::SameUserProcesses()) {
    if (p.pid == pid) return true;
  }
  return false;
}

// TearDown also runs when an ASSERT leaves the test body early, so a folder set by one test does
// not stay in force for the next.
class AppDirTest : public ::testing::Test {
 protected:
  void TearDown() override { common::testing::SetAppDirForTest(L""); }
};

}  // namespace

// A name can be held once, even within one process: the second create gives null while the first
// handle is open, and closing that handle frees the name.
TEST(Process, NamedMutex) {
  void* first = common::CreateAppMutex(L"Global\\QuorvaneInstaller");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(common::CreateAppMutex(L"Global\\QuorvaneInstaller"), nullptr);
  EXPECT_TRUE(common::IsAppExist(L"Global\\QuorvaneInstaller"));
  EXPECT_FALSE(common::IsAppExist(L"SomethingElse"));
  common::CloseAppMutex(first);
  EXPECT_FALSE(common::IsAppExist(L"Global\\QuorvaneInstaller"));
  void* again = common::CreateAppMutex(L"Global\\QuorvaneInstaller");
  EXPECT_NE(again, nullptr);
  common::CloseAppMutex(again);
  // rfind with position 0 is a starts-with check: a name containing a slash still gets a path
  // below run/.
  EXPECT_EQ(platform::NamedLock::PathFor(L"a/b").rfind(testsupport::TestHome() + "/run/", 0), 0u);
}

TEST(Process, ExecuteExeSplitsParametersAndUsesTheProgramFolder) {
  const std::string dir = testsupport::TestHome() + "/app dir";
  std::system(("mkdir -p '" + dir + "'").c_str());
  // The first redirection truncates out.txt, so each run leaves only its own output. The brackets
  // show where one argument ends and the next begins.
  Write(dir + "/show.sh", "#!/bin/sh\npwd > \"$HOME/out.txt\"\nfor a in \"$@\"; do echo \"[$a]\"; done >> \"$HOME/out.txt\"\n",
        0755);
  // Quotes group and disappear, even in the middle of a word: -installdir="/opt/a b" arrives as
  // one argument. A backslash before a quote keeps that quote, so "x\"y" arrives as x"y. The
  // output is read right after the call, which therefore must not return before the script has
  // ended.
  ASSERT_TRUE(common::ExecuteExe(W(dir + "/show.sh").c_str(), L"-autoupdate -installdir=\"/opt/a b\" \"x\\\"y\"",
                                 true, false));
  EXPECT_EQ(testsupport::ReadFile(testsupport::TestHome() + "/out.txt"),
            dir + "\n[-autoupdate]\n[-installdir=/opt/a b]\n[x\"y]\n");
  EXPECT_FALSE(common::ExecuteExe(W(dir + "/missing").c_str(), nullptr, true, true));
  EXPECT_FALSE(common::LauncherApp(nullptr, nullptr, false, 10));
  // A Windows program name finds the program without ".exe".
  EXPECT_TRUE(common::LauncherApp(W(dir + "/show.sh.exe").c_str(), L"one", true, 10));
  EXPECT_EQ(testsupport::ReadFile(testsupport::TestHome() + "/out.txt"), dir + "\n[one]\n");
}

TEST(Process, FindByName) {
  // The run's own process id in the name: other runs of this test on the
  // machine (sanitizer builds, other build folders) start their own copies.
  const std::string name = "Fiddler" + std::to_string(::getpid());
  const std::string prog = SleepCopy(testsupport::TestHome() + "/bin", name);
  // The program is started by path, then looked up by name in the forms callers use: with and
  // without .exe, in another case, and as a full path.
  const auto child = Start(prog);
  ASSERT_TRUE(child);
  const int pid = child->pid();
  // A new process carries the program's name only once its exec is done, so the lookup is polled.
  ASSERT_TRUE(testsupport::WaitFor([&] { return common::CheckExeIsRunning(W(name + ".exe").c_str()); }));
  // This check is case sensitive: for Fiddler123 it looks for fiddler123.exe and must not find it.
  EXPECT_FALSE(common::CheckExeIsRunning(W("f" + name.substr(1) + ".exe").c_str()));
  // GetProcessID ignores case, unlike the check above. "Fiddler" has seven letters, so substr(7)
  // is the process id part: Fiddler123 is looked up as FIDDLER123.EXE.
  EXPECT_EQ(common::GetProcessID(W("FIDDLER" + name.substr(7) + ".EXE").c_str()), static_cast<unsigned long>(pid));
  EXPECT_EQ(common::GetProcessID(W(prog).c_str()), static_cast<unsigned long>(pid));
  EXPECT_TRUE(common::ShowApp(W("f" + name.substr(1)).c_str()));
  // 0 means that no such process was found.
  EXPECT_EQ(common::GetProcessID(L"NoSuchProgramQ"), 0ul);
  EXPECT_TRUE(child->Signal(SIGKILL));
  EXPECT_TRUE(child->WaitEnded(testsupport::WaitLimit()));
}

// Two programs share the name Victim in different folders, so a match by name alone would end
// both.
TEST(Process, TerminateOnlyTouchesTheGivenFolder) {
  const std::string home = testsupport::TestHome();
  const auto inside = Start(SleepCopy(home + "/install", "Victim"));
  const auto outside = Start(SleepCopy(home + "/elsewhere", "Victim"));
  ASSERT_TRUE(inside && outside);
  // Both must be in the process list before the call; a process missing from it could survive for
  // that reason and not because of its folder.
  ASSERT_TRUE(testsupport::WaitFor([&] { return Alive(inside->pid()) && Alive(outside->pid()); }));
  // The path given ends in .exe while the file is plain Victim, so the suffix is dropped before
  // the folder and name are compared.
  EXPECT_TRUE(common::TerminateAppIgnoreSelf(W(home + "/install/Victim.exe").c_str()));
  EXPECT_TRUE(inside->WaitEnded(testsupport::WaitLimit()));
  EXPECT_FALSE(outside->Ended());
  // A bare name reaches only the program's folder and the install root.
  common::testing::SetAppDirForTest(W(home + "/nowhere"));
  // Finding nothing to end counts as success: the outside copy is not in the app folder, keeps
  // running, and the result is still true.
  EXPECT_TRUE(common::TerminateApp(L"Victim"));
  EXPECT_FALSE(outside->Ended());
  common::testing::SetAppDirForTest(W(home + "/elsewhere"));
  // With the app folder set to the one holding the copy, the bare name now reaches it, and its
  // case does not matter.
  EXPECT_TRUE(common::TerminateAppIgnoreSelf(L"victim.exe"));
  EXPECT_TRUE(outside->WaitEnded(testsupport::WaitLimit()));
  common::testing::SetAppDirForTest(L"");
}

// A child is signalled while it is ours, and never once it has been reaped:
// in a PID namespace of the probe's own, its number then goes to a later
// process, which the signal must not reach.
TEST(Process, AChildIsSignalledOnlyUntilItIsReaped) {
  const std::shared_ptr<platform::process::Child> child =
      platform::process::SpawnChild("/bin/sleep", {"30"}, platform::process::SpawnOptions());
  ASSERT_TRUE(child);
  EXPECT_FALSE(child->Ended());
  // Processor time is zero or more while the child can still be asked, and -1 once it has been
  // reaped, as checked below.
  EXPECT_GE(child->ProcessorNs(), 0);
  EXPECT_TRUE(child->Signal(SIGKILL));
  ASSERT_TRUE(testsupport::WaitFor([&] { return child->Ended(); }));
  EXPECT_FALSE(child->Signal(SIGKILL));
  EXPECT_EQ(child->ProcessorNs(), -1);

  platform::process::SpawnOptions wait;
  // Waiting is what makes the exit code available in code when Spawn returns.
  wait.wait = true;
  int code = -1;
  // --fork matters: unshare itself stays in the old PID namespace and only its child enters the
  // new one, as process 1. Mapping to root gives the probe the rights it needs there to choose the
  // next process id.
  ASSERT_TRUE(platform::process::Spawn(
      "unshare", {"--user", "--map-root-user", "--pid", "--fork", testsupport::BinDir() + "/common_pid_reuse_probe"},
      wait, &code));
  // unshare's own failure (1): no user namespaces here.
  if (code == 1 || code == 77) GTEST_SKIP() << "no PID namespace of our own here (" << code << ")";
  EXPECT_EQ(code, 0);
}

// A program started without waiting is reaped once it ends (by the reaper
// of SpawnChild, the one there is): it leaves no zombie behind.
TEST(Process, AProgramStartedWithoutWaitingLeavesNoZombie) {
  const std::string record = testsupport::TestHome() + "/pid";
  // With sh -c, the first argument after the command becomes $0, so the path reaches the script
  // without being pasted into its text.
  ASSERT_TRUE(platform::process::Spawn("/bin/sh", {"-c", "echo $$ > \"$0\"", record},
                                       platform::process::SpawnOptions()));
  int pid = 0;
  // The file may not exist yet or may still be empty; the read then leaves pid at 0 and the wait
  // goes on.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    std::istringstream(testsupport::ReadFile(record)) >> pid;
    return pid > 0;
  }));
  // Ours until reaped, ended or not; a later process given its number is another's child.
  const auto ours = [pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field of stat is the program name in parentheses and may itself contain spaces or
    // parentheses, so parsing starts after the last one. From "123 (sh) Z 77 ..." the rest gives
    // state Z and parent 77.
    const std::size_t close = text.rfind(')');
    // No text means that the process is gone, and so was reaped.
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    // A zombie still names its parent, so this stays true after the program ended and turns false
    // only when it is reaped.
    return parent == ::getpid();
  };
  EXPECT_TRUE(testsupport::WaitFor([&] { return !ours(); }));
}

// A child starts with nothing of ours in its signals: none blocked, though
// the starting thread blocks one, and none ignored, though we ignore one.
TEST(Process, AChildStartsWithNoSignalBlockedOrIgnored) {
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ignored signals and the signal mask both survive an exec, so without a reset in Spawn the
  // child would inherit the two set here.
  ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &before), 0);
  sigset_t blocked, mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &mask), 0);

  const std::string status = testsupport::TestHome() + "/status";
  platform::process::SpawnOptions wait;
  wait.wait = true;
  int code = -1;
  // The result is kept and checked only after the mask and the handler are restored; an ASSERT
  // here would leave both changed for the tests that follow.
  const bool started =
      platform::process::Spawn("/bin/sh", {"-c", "cat /proc/self/status > \"$0\"", status}, wait, &code);
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGUSR1, &before, nullptr);
  ASSERT_TRUE(started);
  EXPECT_EQ(code, 0);

  std::istringstream lines(testsupport::ReadFile(status));
  std::map<std::string, unsigned long long> masks;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    unsigned long long bits = 0;
    // The masks are printed in hexadecimal. The name has to be checked too, because other lines
    // can also start with hex digits: "Name: cat" would read as ca.
    if (fields >> name >> std::hex >> bits && (name == "SigBlk:" || name == "SigIgn:")) masks[name] = bits;
  }
  // Without this check a missing line would pass below, since masks[...] creates an absent entry
  // with value 0.
  ASSERT_EQ(masks.size(), 2u) << testsupport::ReadFile(status);
  // The standard signals, 1 to 31: the C library keeps two of the
  // real-time ones above them for itself, ignored in a child until its exec.
  const unsigned long long standard = (1ull << 31) - 1;
  // Signal n is bit n-1: with SIGUSR2 as 12, a mask still blocking it would read 800.
  EXPECT_EQ(masks["SigBlk:"] & standard, 0u);
  EXPECT_EQ(masks["SigIgn:"] & standard, 0u);
}

// The path is that of this very test program, so a call that did not leave out its own process
// would end the run here.
TEST(Process, TerminateIgnoreSelfSparesTheCaller) {
  std::wstring self = common::AppPath();
  EXPECT_TRUE(common::TerminateAppIgnoreSelf(self.c_str()));
  SUCCEED();  // still running
}

TEST(Process, WatchdogCancelledInTimeLeavesTheProcessRunning) {
  // The handle is the only way to call the watchdog off; cancelling a null handle is accepted and
  // does nothing.
  void* dog = common::ForceTerminateSelf(3000);
  ASSERT_NE(dog, nullptr);
  common::CancelTerminateSelf(dog);
  common::CancelTerminateSelf(nullptr);
  SUCCEED();
}

TEST(ProcessDeathTest, WatchdogEndsTheProcess) {
  // The threadsafe style runs the test program anew for the child, instead of only forking a
  // process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The loop never finishes, so the exit can only come from the watchdog. The status must be
  // exactly 255; death by a signal would not match.
  EXPECT_EXIT(
      {
        common::ForceTerminateSelf(20);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      },
      ::testing::ExitedWithCode(255), "");
}

TEST(Process, LibraryContainsInterface) {
  // Null stands for both failures below, a library without the symbol and a library that cannot be
  // loaded.
  EXPECT_NE(common::LibraryContainsInterface(L"libc.so.6", "strlen"), nullptr);
  EXPECT_EQ(common::LibraryContainsInterface(L"libc.so.6", "NoSuchExportQ"), nullptr);
  EXPECT_EQ(common::LibraryContainsInterface(L"/nonexistent/lib.so", "x"), nullptr);
}

// Linux refuses to open a running program for writing, so the copy has to put a new file under the
// name. The running process keeps the old one and must not notice.
TEST(Files, CopyFileOntoARunningProgram) {
  const std::string home = testsupport::TestHome();
  const std::string target = SleepCopy(home + "/inst", "Busy");
  const auto busy = Start(target);
  ASSERT_TRUE(busy);
  ASSERT_TRUE(testsupport::WaitFor([&] { return Alive(busy->pid()); }));
  Write(home + "/new.bin", "new contents");
  // The last argument, when 1, refuses a target that already exists; 0 replaces it.
  EXPECT_FALSE(common::CopyFileExW(W(home + "/new.bin").c_str(), W(target).c_str(), 1));
  EXPECT_TRUE(common::CopyFileExW(W(home + "/new.bin").c_str(), W(target).c_str(), 0));
  EXPECT_EQ(testsupport::ReadFile(target), "new contents");
  EXPECT_FALSE(busy->Ended());
  // No temporary file may stay next to the target after a successful copy.
  EXPECT_NE(::access((target + ".tmp").c_str(), F_OK), 0);
  EXPECT_FALSE(common::CopyFileExW(W(home + "/none").c_str(), W(home + "/x").c_str(), 0));
  EXPECT_TRUE(busy->Signal(SIGKILL));
  EXPECT_TRUE(busy->WaitEnded(testsupport::WaitLimit()));
}

TEST(Files, SizesAndRemoval) {
  const std::string home = testsupport::TestHome();
  // Sizes are whole units of 1024 bytes, rounded down: 1023 bytes give 0 and 2048 give 2. A
  // missing file gives 0 as well, so 0 does not prove that a file is there.
  Write(home + "/a", std::string(1023, 'a'));
  Write(home + "/b", std::string(2048, 'b'), 0444);
  EXPECT_EQ(common::GetFileSize(W(home + "/a").c_str()), 0);
  EXPECT_EQ(common::GetFileSize(W(home + "/b").c_str()), 2);
  EXPECT_EQ(common::GetFileSize(W(home + "/none").c_str()), 0);
  // The file is read-only (0444) and must go all the same; the second call finds nothing and
  // reports false.
  EXPECT_TRUE(common::ForceRemoveFile(W(home + "/b").c_str()));
  EXPECT_FALSE(common::ForceRemoveFile(W(home + "/b").c_str()));
  EXPECT_TRUE(common::MakeSureDirPathExist(W(home + "/x/y/z").c_str()));
  EXPECT_TRUE(common::IsDir(W(home + "/x/y/z").c_str()));
}

TEST(Files, CopyAndDeleteDirectories) {
  const std::string home = testsupport::TestHome();
  std::system(("mkdir -p '" + home + "/src/sub' && echo hi > '" + home + "/src/sub/f'").c_str());
  // The contents of src go directly into dst, so sub/f ends up at dst/sub/f and not at
  // dst/src/sub/f.
  EXPECT_TRUE(common::CopyDirectory(W(home + "/src").c_str(), W(home + "/dst").c_str()));
  EXPECT_EQ(testsupport::ReadFile(home + "/dst/sub/f"), "hi\n");
  // The home folder and the root are refused, whatever they contain.
  EXPECT_FALSE(common::DeleteDirectory(W(home).c_str(), false));
  EXPECT_FALSE(common::DeleteDirectory(L"/", false));
  EXPECT_TRUE(common::DeleteDirectory(W(home + "/dst").c_str(), false));
  EXPECT_FALSE(common::IsPathFileExisting(W(home + "/dst").c_str()));
  // With true the folder is moved to the trash instead of being erased: the tree goes under
  // files/, and a .trashinfo record under info/ keeps the path it came from.
  EXPECT_TRUE(common::DeleteDirectory(W(home + "/src").c_str(), true));
  EXPECT_FALSE(common::IsPathFileExisting(W(home + "/src").c_str()));
  EXPECT_EQ(testsupport::ReadFile(home + "/data/Trash/files/src/sub/f"), "hi\n");
  EXPECT_NE(testsupport::ReadFile(home + "/data/Trash/info/src.trashinfo").find("Path=" + home + "/src"),
            std::string::npos);
}

TEST_F(AppDirTest, DelSelfNeedsMarkerAndInstallRoot) {
  const std::string home = testsupport::TestHome();
  const std::string installed = home + "/.local/opt/Quorvane";
  std::system(("mkdir -p '" + installed + "' '" + home + "/elsewhere'").c_str());
  common::testing::SetAppDirForTest(W(installed));
  EXPECT_FALSE(common::DelSelf(true));  // no marker
  EXPECT_TRUE(common::IsDir(W(installed).c_str()));
  // Every folder tried below gets a marker, so each refusal that follows is due to the folder's
  // place and not to a missing marker.
  Write(installed + "/.quorvane-install", "");
  Write(home + "/elsewhere/.quorvane-install", "");
  Write(home + "/.quorvane-install", "");
  Write(home + "/.local/opt/.quorvane-install", "");
  common::testing::SetAppDirForTest(W(home + "/elsewhere"));
  EXPECT_FALSE(common::DelSelf(true));  // outside the install root
  common::testing::SetAppDirForTest(W(home));
  EXPECT_FALSE(common::DelSelf(true));  // the home folder
  common::testing::SetAppDirForTest(W(home + "/.local/opt"));
  EXPECT_FALSE(common::DelSelf(true));  // the install root itself
  common::testing::SetAppDirForTest(W(installed));
  // Marker present and folder below the install root: only this combination is removed.
  EXPECT_TRUE(common::DelSelf(true));
  EXPECT_FALSE(common::IsPathFileExisting(W(installed).c_str()));
  EXPECT_TRUE(common::IsDir(W(home + "/elsewhere").c_str()));
}
