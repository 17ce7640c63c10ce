#pragma once
// The Blowfish key and initialisation vector that protect the stored passwords. They live in
// a key file beside the configuration (first line the key, second line the vector), never in
// the program, so each installation has its own.
#include <array>
#include <filesystem>
#include <string>

namespace qtxfs {

struct PasswordKey {
    static constexpr std::size_t kKeyLength = 16;
    static constexpr std::size_t kIvLength = 8;
    std::array<unsigned char, kKeyLength> key{};
    std::array<unsigned char, kIvLength> iv{};

    friend bool operator==(const PasswordKey&, const PasswordKey&) = default;
};

// Parses the key file's text: a line of 16 printable ASCII characters, a line of 8, and
// nothing else but an optional final line break (LF or CR LF). False with a reason otherwise.
bool ParsePasswordKey(std::string_view text, PasswordKey& key, std::u16string& error);

// The key file's text for a key: the two lines, each ending in LF.
std::string PasswordKeyText(const PasswordKey& key);

// A key of random printable characters (no spaces).
PasswordKey RandomPasswordKey();

enum class MissingKeyFile { Create, Fail };

// Reads the key file. When it is missing and missing == Fail, error says "the key file PATH is
// missing; the stored password cannot be read ...". When it is missing and missing == Create, a new random key is
// written there (mode 0600, its directory created 0700 if needed); if another process created it at the same moment,
// that one's key is used. An unreadable or malformed file is an error, never silently replaced, since that would make
// every stored password unreadable.
bool LoadPasswordKey(const std::filesystem::path& keyFile, MissingKeyFile missing, PasswordKey& key,
                     std::u16string& error);

}  // namespace qtxfs
