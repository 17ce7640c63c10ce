/*
 * Holds the tables behind the enumerated settings. ChoicesOf picks one by key and returns a view
 * of static data, which stays valid for the whole run; an empty view tells callers that the key is
 * not enumerated.
 */
#include "config/setting_choices.h"

#include <array>

namespace qtxfs {
namespace {

constexpr std::array<SettingChoice, 3> kSmtpSecurity{{{0, u"none", u"0"}, {1, u"starttls", u"1"}, {2, u"tls", u"2"}}};
constexpr std::array<SettingChoice, 4> kSmtpAuthType{
    {{0, u"none", u""}, {1, u"plain", u"PLAIN"}, {2, u"login", u"LOGIN"}, {3, u"cram-md5", u"CRAM-MD5"}}};
constexpr std::array<SettingChoice, kFtpProtocolCount> kFtpProtocol{
    {{0, u"ftp", u"0"}, {1, u"ftps", u"1"}, {2, u"ftps-implicit", u"2"}, {3, u"sftp", u"3"}}};
constexpr std::array<SettingChoice, 2> kArchiveFormat{{{0, u"zip", u"0"}, {1, u"7z", u"1"}}};
constexpr std::array<SettingChoice, 3> kLineTerminator{{{0, u"cr", u"0"}, {1, u"lf", u"1"}, {2, u"crlf", u"2"}}};

}  // namespace

std::span<const SettingChoice> ChoicesOf(SettingKey key) {
    switch (key) {
        case SettingKey::SmtpSecurity: return kSmtpSecurity;
        case SettingKey::SmtpAuthType: return kSmtpAuthType;
        case SettingKey::FtpProtocol: return kFtpProtocol;
        case SettingKey::CompressionFileFormat: return kArchiveFormat;
        case SettingKey::LineTerminator: return kLineTerminator;
        default: return {};
    }
}

// Uses the enumerator as a row index, so row n of the table must keep number n: CramMd5 = 3 picks
// the fourth row, "CRAM-MD5".
std::u16string_view SmtpAuthTypeName(SmtpAuthType type) { return kSmtpAuthType[static_cast<std::size_t>(type)].stored; }

}  // namespace qtxfs
