#pragma once
// The enumerated settings. Each enumerator's number is what the configuration file stores (the
// SMTP login method is stored by name), so files written elsewhere keep their meaning.
#include <optional>
#include <span>
#include <string_view>

#include "config/setting_keys.h"
#include "platform/archive_format.h"
#include "platform/line_terminator.h"

namespace qtxfs {

enum class SmtpSecurity { None = 0, StartTls = 1, Tls = 2 };  // TLS from the first byte
enum class SmtpAuthType { None = 0, Plain = 1, Login = 2, CramMd5 = 3 };
enum class FtpProtocol {
    Ftp = 0,             // clear text, as servers of old
    FtpExplicitTls = 1,  // "AUTH TLS" on the FTP port; control and data must be encrypted
    FtpImplicitTls = 2,  // TLS from the first byte, usually port 990
    Sftp = 3,            // SSH file transfer, usually port 22
};

inline constexpr int kFtpProtocolCount = 4;

// One choice of an enumerated key: its number, the word a user types for it, and the text the
// file holds (the number in decimal, or the SMTP login method's name).
struct SettingChoice {
    int number;
    std::u16string_view word;
    std::u16string_view stored;
};

// The choices of an enumerated key, in number order; empty for other keys.
std::span<const SettingChoice> ChoicesOf(SettingKey key);

// The choice a number stands for; nothing for a number outside the key's table.
template <typename Choice>
std::optional<Choice> ChoiceFromNumber(SettingKey key, int number) {
    for (const auto& choice : ChoicesOf(key))
        if (choice.number == number) return static_cast<Choice>(number);
    return std::nullopt;
}

// The SMTP login method as the mail library names it: empty for none, PLAIN, LOGIN, CRAM-MD5.
std::u16string_view SmtpAuthTypeName(SmtpAuthType type);

}  // namespace qtxfs
