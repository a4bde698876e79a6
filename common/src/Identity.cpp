/*
 * Builds a text id for this machine, keeps it in the registry store behind a checksum, and reads
 * the channel name and test settings from files in the application folder. GetUserGuid accepts a
 * stored record whose CRC prefix matches; otherwise Utils::getGUID builds an id from the first
 * disk, or from processor or machine-id text plus a volume number, and the new record is stored.
 * The test getters go through LoadTestFile, which takes the cached answer of IsTestMode and then
 * loads the file afresh.
 */
#include "common/Identity.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sys/statvfs.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "common/Hash.h"
#include "common/Paths.h"
#include "common/Process.h"
#include "common/Strings.h"
#include "TestSeam.h"
#include "platform/Ini.h"
#include "platform/Registry.h"

namespace common {
namespace {

// Size in characters of the buffer for a newly built id, terminator included. Stored records are
// cut to half of it, 390 characters, before their checksum is tested.
constexpr std::size_t kIdChars = 780;

// The checksum covers the bytes from Utf16LeBytes, not the wchar_t memory. Changing that encoding
// would make existing records fail their check and be rebuilt.
unsigned long CrcOfId(const std::wstring& id) {
  const std::string bytes = Utf16LeBytes(id);
  return GetCRC32(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

// Eight lower-case hexadecimal digits.
std::wstring CrcText(const std::wstring& id) {
  // Room for eight digits and the terminator. The mask keeps a 64-bit unsigned long within eight
  // digits, and the format pads small values: 0x1A2B becomes 00001a2b.
  wchar_t prefix[9];
  swprintf(prefix, 9, L"%08lx", CrcOfId(id) & 0xFFFFFFFFul);
  return prefix;
}

// The size counts the terminator, so a 10-character id needs at least 11. An id that does not fit
// is refused whole and the buffer stays untouched, since a shortened id would be a different id.
bool CopyId(const std::wstring& id, wchar_t* buffer, unsigned long size) {
  if (id.size() >= size) return false;
  id.copy(buffer, id.size());
  buffer[id.size()] = L'\0';
  return true;
}

// Takes the first line and trims it. A missing file leaves the text empty, so callers handle it
// like a blank one.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  const std::size_t e = text.find_last_not_of(" \t\r\n");
  if (e == std::string::npos) return std::string();
  const std::size_t b = text.find_first_not_of(" \t");
  return text.substr(b, e + 1 - b);
}

// Serial and model text: blanks to "_", anything but digits, ASCII letters,
// "-" and "_" to "X".
std::string CleanIdText(const char* field, std::size_t n) {
  // PutField can fill a field to its last byte and leave no terminator, so the length scan stops
  // at n.
  std::string s(field, strnlen(field, n));
  for (char& c : s) {
    if (c == ' ') c = '_';
  }
  for (char& c : s) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!keep) c = 'X';
  }
  return s;
}

void PutField(char* field, std::size_t n, const std::string& text) {
  std::memset(field, 0, n);
  std::memcpy(field, text.data(), text.size() < n ? text.size() : n);
}

// Disks in /sys/block order, virtual devices (loop, ram, zram, dm, md) left out.
std::vector<std::string> Disks() {
  std::vector<std::string> disks;
  DIR* d = opendir("/sys/block");
  if (!d) return disks;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name[0] == '.' || name.compare(0, 4, "loop") == 0 || name.compare(0, 3, "ram") == 0 ||
        name.compare(0, 4, "zram") == 0 || name.compare(0, 3, "dm-") == 0 || name.compare(0, 2, "md") == 0) {
      continue;
    }
    disks.push_back(name);
  }
  closedir(d);
  // readdir promises no order. Sorting by name keeps a drive index on the same disk while the set
  // of disks is unchanged: with sda and sdb, drive 0 is sda.
  std::sort(disks.begin(), disks.end());
  return disks;
}

int DriveInfo(int drive, Utils::_IDINFO* info, bool need_serial) {
  if (!info || drive < 0) return 0;
  const std::vector<std::string> disks = Disks();
  if (static_cast<std::size_t>(drive) >= disks.size()) return 0;
  const std::string base = "/sys/block/" + disks[drive];
  const std::string model = ReadSmallFile(base + "/device/model");
  std::string serial = ReadSmallFile(base + "/device/serial");
  if (serial.empty()) serial = ReadSmallFile(base + "/serial");
  const std::string firmware = ReadSmallFile(base + "/device/firmware_rev");
  // These checks come before the first write, so info keeps its old content whenever 0 is
  // returned. An empty firmware text is accepted.
  if (model.empty() || (need_serial && serial.empty())) return 0;
  std::memset(info, 0, sizeof *info);
  PutField(info->sModelNumber, sizeof info->sModelNumber, model);
  PutField(info->sSerialNumber, sizeof info->sSerialNumber, serial);
  PutField(info->sFirmwareRev, sizeof info->sFirmwareRev, firmware);
  return 1;
}

// Guards both flags below, which must change together: g_test_mode means nothing until
// g_test_mode_known is true.
std::mutex g_test_mode_lock;
bool g_test_mode_known = false;
bool g_test_mode = false;

std::wstring TestFilePath() {
  const std::wstring dir = AppDir();
  return dir.empty() ? dir : dir + L"/brumtest";
}

// The test-mode file when test mode is on and the file is still there.
bool LoadTestFile(platform::IniDocument& ini) {
  // The mode is cached but the file is read on each lookup, so edited values take effect at once.
  // A file added after the first check goes unnoticed until ResetTestMode.
  if (!IsTestMode()) return false;
  const std::wstring path = TestFilePath();
  if (path.empty() || !IsPathFileExisting(path.c_str())) return false;
  return ini.Load(ws2s(path));
}

}  // namespace

// The id is lowered before the CRC is taken, because GetUserGuid lowers the stored text before it
// compares.
std::wstring MakeUserGuidRecord(const std::wstring& machine_id) {
  const std::wstring id = to_lower(machine_id);
  return CrcText(id) + id;
}

// A valid stored record wins over the hardware, so the id stays the same when a disk is replaced.
bool GetUserGuid(wchar_t* buffer, unsigned long size) {
  if (!buffer || size == 0) return false;
  std::wstring stored;
  if (platform::registry::GetString(kUserGuidKey, kUserGuidValue, &stored)) {
    stored = to_lower(stored.substr(0, kIdChars / 2));
    // Eight characters would be a prefix with no id behind it, so at least nine are needed.
    if (stored.size() > 8) {
      const std::wstring id = stored.substr(8);
      // The prefix is exactly the CRC's eight hexadecimal digits.
      if (stored.compare(0, 8, CrcText(id)) == 0) return CopyId(id, buffer, size);
    }
  }
  std::vector<wchar_t> built(kIdChars, L'\0');
  Utils::getGUID(built.data(), static_cast<unsigned int>(built.size()));
  const std::wstring id = to_lower(std::wstring(built.data()));
  platform::registry::SetString(kUserGuidKey, kUserGuidValue, MakeUserGuidRecord(id));  // failure: rebuilt next time
  return CopyId(id, buffer, size);
}

// Each failure gives the same fallback text, so callers cannot tell a missing file from an
// unreadable one.
std::wstring GetChannel() {
  const std::wstring dir = AppDir();
  if (dir.empty()) return L"unknow";
  const std::wstring path = dir + L"/.channel";
  if (!IsPathFileExisting(path.c_str())) return L"unknow";
  std::vector<std::wstring> lines;
  if (!ReadFileByRow(path.c_str(), lines) || lines.empty()) return L"unknow";
  return lines.front();
}

bool IsTestMode() {
  std::lock_guard<std::mutex> guard(g_test_mode_lock);
  if (!g_test_mode_known) {
    const std::wstring path = TestFilePath();
    g_test_mode = !path.empty() && IsPathFileExisting(path.c_str());
    g_test_mode_known = true;
  }
  return g_test_mode;
}

bool GetTestValueBool(const wchar_t* key, bool default_value) {
  return GetTestValueInt(key, default_value ? 1 : 0) != 0;
}

int GetTestValueInt(const wchar_t* key, int default_value) {
  platform::IniDocument ini;
  if (!key || !LoadTestFile(ini)) return default_value;
  return platform::ProfileInt(ini, "test", ws2s(key), default_value);
}

std::wstring GetTestValueString(const wchar_t* key, const wchar_t* default_value) {
  const std::wstring fallback = default_value ? default_value : L"";
  platform::IniDocument ini;
  if (!key || !LoadTestFile(ini)) return fallback;
  std::wstring value = s2ws(platform::ProfileString(ini, "test", ws2s(key), ws2s(fallback)));
  // The caller's default passes through here too, so it is also cut to 259 characters once the
  // file is loaded.
  if (value.size() > 259) value.resize(259);
  return value;
}

void Utils::getGUID(wchar_t* buffer, unsigned int size) {
  if (!buffer || size == 0) return;
  std::wstring id;
  _IDINFO info;
  // Drive 0 must supply both a model and a serial; if either is empty, the fallback below is used.
  if (GetPhysicalDriveInfoInNT(0, &info)) {
    const std::string serial = CleanIdText(info.sSerialNumber, sizeof info.sSerialNumber);
    const std::string model = CleanIdText(info.sModelNumber, sizeof info.sModelNumber);
    id = s2ws(model) + L"_" + s2ws(serial);
  } else {
    struct statvfs fs;
    // A failed statvfs gives volume 0, written below as 00000000, so an id is still built.
    const unsigned long volume = statvfs("/", &fs) == 0 ? static_cast<unsigned long>(fs.f_fsid & 0xFFFFFFFFul) : 0;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
#if defined(__x86_64__) || defined(__i386__)
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
#endif
    std::wstring first;
    // The registers stay zero where cpuid is not compiled in or leaf 1 is not supported, which
    // leads to the machine-id files. With edx 7, eax 9 and volume 0x1A2B the id is 7_9_00001A2B.
    if (edx != 0 && eax != 0) {
      first = std::to_wstring(edx) + L"_" + std::to_wstring(eax);
    } else {
      std::string machine = ReadSmallFile("/etc/machine-id");
      if (machine.empty()) machine = ReadSmallFile("/var/lib/dbus/machine-id");
      first = s2ws(machine.substr(0, 260));
    }
    wchar_t serial[9];
    swprintf(serial, 9, L"%08lX", volume);
    id = first + L"_" + serial;
  }
  // Clearing the whole buffer first supplies the terminator, since copy adds none and stops at
  // size - 1 characters.
  std::wmemset(buffer, L'\0', size);
  id.copy(buffer, id.size() < size - 1 ? id.size() : size - 1);
}

int Utils::GetPhysicalDriveInfoInNT(int drive, _IDINFO* info) { return DriveInfo(drive, info, true); }

namespace seam {

void ResetTestMode() {
  std::lock_guard<std::mutex> guard(g_test_mode_lock);
  g_test_mode_known = false;
  g_test_mode = false;
}

}  // namespace seam
}  // namespace common
