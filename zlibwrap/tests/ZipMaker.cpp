/*
 * Writes a zip file through minizip, deflating the entries in order and reporting any failure as
 * false.
 */
#include "ZipMaker.h"

#include <zip.h>

namespace testzip {

bool MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const ZipEntry& entry : entries) {
    zip_fileinfo info = {};
    // The mode fills the upper 16 bits, so 0100644 becomes 0x81A40000.
    info.external_fa = static_cast<uLong>(entry.mode) << 16;
    const uLong madeBy = entry.mode ? (3u << 8) | 20u : 20u;  // Unix, or MS-DOS without a mode
    // After one failure, ok short-circuits the remaining calls for all entries.
    ok = ok && zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                       nullptr, 0, madeBy, 0, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  // zipClose stands first so the handle is released even when ok is false.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace testzip
