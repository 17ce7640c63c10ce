#pragma once
// The stored form of the FTP password: its single-byte text and terminating zero byte,
// enciphered with Blowfish in CFB64 mode and written as Base64.
#include <cstddef>
#include <string>
#include <string_view>

#include "config/password_key.h"

namespace qtxfs {

// Length of the stored form of a password of n single-byte characters.
constexpr std::size_t StoredPasswordLength(std::size_t n) { return 4 * ((n + 1 + 2) / 3); }

// The same password, key and vector always give the same stored form. Characters after the
// first one beyond U+00FF are not part of the password.
std::u16string ProtectPassword(std::u16string_view clearPassword, const PasswordKey& key);

// How many leading characters of a clear password survive protection: those before the first
// character beyond U+00FF or NUL.
std::size_t ProtectableLength(std::u16string_view clearPassword);

// The deciphered bytes up to the first zero byte. Neither function fails: a stored form made
// with another key simply yields a wrong password.
std::u16string UnprotectPassword(std::u16string_view storedForm, const PasswordKey& key);

}  // namespace qtxfs
