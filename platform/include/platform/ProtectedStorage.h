#pragma once

// Protected storage of remembered passwords and tokens for the current user:
// AES-256-GCM (OpenSSL) with a random 32-byte key kept in the 0600 file
// $XDG_CONFIG_HOME/Hollorin/Quorvane/protect.key (created on first use).
// Protected text is "qv1:" and the base64 of nonce (12 bytes), cipher text
// and tag (16 bytes).  A value that fails to decrypt (another user's key, a
// lost key, a changed byte) counts as absent.
#include <string>

#include "platform/Export.h"

namespace platform {
namespace protect {

TALLOMIR_EXPORT std::string KeyFilePath();

// Empty when the key cannot be had or the encryption fails.
TALLOMIR_EXPORT std::string Protect(const std::string& plain);
// False when the text is not protected text of this user's key.
TALLOMIR_EXPORT bool Unprotect(const std::string& text, std::string* plain);

// The same for wide text (UTF-8 inside).
TALLOMIR_EXPORT std::wstring ProtectText(const std::wstring& plain);
TALLOMIR_EXPORT bool UnprotectText(const std::wstring& text, std::wstring* plain);

}  // namespace protect
}  // namespace platform
