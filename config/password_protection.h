#pragma once
// The stored form of a password: its UTF-8 bytes and a terminating zero byte, enciphered with
// Blowfish in CFB64 mode and written as Base64. An ASCII password's stored form is the same as
// that of the single-byte form older installations wrote, so their files read unchanged.
#include <cstddef>
#include <string>
#include <string_view>

#include "config/password_key.h"

namespace qtxfs {

// Length of the stored form of a password of n bytes (UTF-8).
constexpr std::size_t StoredPasswordLength(std::size_t n) { return 4 * ((n + 1 + 2) / 3); }

// The same password, key and vector always give the same stored form. Any length and any
// character, save U+0000: the stored form ends at the first zero byte, so the settings refuse
// a password holding one.
std::u16string ProtectPassword(std::u16string_view clearPassword, const PasswordKey& key);

// The deciphered bytes up to the first zero byte, read as UTF-8 when they are UTF-8 and as
// single-byte (Latin-1) text otherwise: older installations stored passwords that way. Neither
// function fails: a stored form made with another key simply yields a wrong password.
std::u16string UnprotectPassword(std::u16string_view storedForm, const PasswordKey& key);

}  // namespace qtxfs
