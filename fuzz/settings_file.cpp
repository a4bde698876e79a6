// The INI files the client reads (registry stand-in, host settings, desktop
// entries): parse, then write and parse again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::IniDocument ini;
  ini.Parse(std::string(reinterpret_cast<const char*>(data), size));
  const std::string written = ini.Serialize();
  platform::IniDocument again;
  again.Parse(written);
  // What was written reads back the same.
  if (again.Serialize() != written) __builtin_trap();
  for (const std::string& section : ini.Sections()) {
    for (const std::string& key : ini.Keys(section)) platform::ProfileInt(ini, section, key, 0);
  }
  return 0;
}
