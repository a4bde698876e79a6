#pragma once

// The machine-derived user id (sent as `cuid`), the distribution channel
// (sent as `channel`) and the developers' test-mode switches.
#include <string>

#include "common/Export.h"

namespace common {

// Registry key and value of the stored user id (current user).
constexpr const wchar_t* kUserGuidKey = L"HKEY_CURRENT_USER\\Software\\Hollorin\\Quorvane";
constexpr const wchar_t* kUserGuidValue = L"guid";

// The machine id (lower case, without its check prefix) into `buffer`; true
// when it is shorter than `size`.  The stored value is eight lower-case hex
// digits of the CRC-32 of the id's UTF-16LE bytes followed by the id; a
// missing or damaged value is rebuilt from the machine and stored again.
TALLOMIR_EXPORT bool GetUserGuid(wchar_t* buffer, unsigned long size);
// The stored form of a machine id: "%08x" of its CRC-32 and the id, lower case.
TALLOMIR_EXPORT std::wstring MakeUserGuidRecord(const std::wstring& machine_id);

// The first line of the file ".channel" beside the program; "unknow" when
// the file is missing or unreadable.
TALLOMIR_EXPORT std::wstring GetChannel();

// True when the file "brumtest" exists beside the program; decided at the
// first call and kept for the process.
TALLOMIR_EXPORT bool IsTestMode();
// Keys of the section [test] of "brumtest", read from the file on each call;
// the default when not in test mode, when the file is gone or the key absent.
TALLOMIR_EXPORT bool GetTestValueBool(const wchar_t* key, bool default_value);
TALLOMIR_EXPORT int GetTestValueInt(const wchar_t* key, int default_value);
TALLOMIR_NO_EXPORT std::wstring GetTestValueString(const wchar_t* key, const wchar_t* default_value);

class TALLOMIR_EXPORT Utils {
 public:
  // 256 16-bit words of an ATA IDENTIFY DEVICE answer.  Linux fills the
  // text fields from sysfs, already in reading order (no byte swap needed).
  struct _IDINFO {
    unsigned short wGenConfig;
    unsigned short wNumCyls;
    unsigned short wReserved2;
    unsigned short wNumHeads;
    unsigned short wReserved4;
    unsigned short wReserved5;
    unsigned short wNumSectorsPerTrack;
    unsigned short wVendorUnique[3];
    char sSerialNumber[20];       // words 10-19
    unsigned short wBufferType;
    unsigned short wBufferSize;
    unsigned short wECCSize;
    char sFirmwareRev[8];         // words 23-26
    char sModelNumber[40];        // words 27-46
    unsigned short wRest[209];    // words 47-255
  };
  static_assert(sizeof(_IDINFO) == 512, "IDENTIFY answer is 512 bytes");

  // The machine id, at most size - 1 characters: "<model>_<serial>" of the
  // first disk when sysfs tells both, otherwise "<cpu flags>_<cpu
  // signature>_<root file system id as %08X>" (the contents of
  // /etc/machine-id instead of the two cpu numbers when either is 0).
  static void getGUID(wchar_t* buffer, unsigned int size);
  // Nonzero when disk number `drive` (in /sys/block order, virtual devices
  // skipped) told its model (and serial number).
  static int GetPhysicalDriveInfoInNT(int drive, _IDINFO* info);
};

}  // namespace common
