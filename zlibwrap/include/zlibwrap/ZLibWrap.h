#pragma once

// Extraction of the packages the client downloads.
#include "zlibwrap/Export.h"

// Unpacks the gzip file at `path` (one or more gzip members, each checked
// against its CRC and length) into a buffer allocated with new[] that holds
// the bytes plus one terminating zero byte; `*size` is the number of bytes
// without that zero.  False when the file cannot be read, is no gzip stream,
// is damaged or cut short; *data and *size are then left alone.
ZLIBWRAP_EXPORT bool GZipExtract(const wchar_t* path, unsigned char** data, unsigned long* size);
