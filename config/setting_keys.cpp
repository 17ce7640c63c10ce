/*
 * Defines the one table that ties each key to its element name and to the kind of value it takes.
 * Row order is file order, because ConfigurationText writes the elements as it walks
 * SettingKeys(). Both lookups scan from the front, comparing the name or the key, and hand back a
 * row of the table itself, so the result stays valid for the whole run and is not the caller's to
 * free. The kind steers the checks in setting_values: numbers and flags get a range, other kinds
 * count as free text, and a key with a table of choices is checked against that first.
 */
#include "config/setting_keys.h"

namespace qtxfs {
namespace {

// A new key needs an enumerator, a row here and a higher kSettingKeyCount. One row too many does
// not compile, but one too few does: the gap is filled with a zeroed row, which is
// LastAccessSplitFilename again with an empty name, and the writer would emit an element without a
// name. A new number key also needs its range in RangeOf, or a table in ChoicesOf.
constexpr std::array<SettingKeyInfo, kSettingKeyCount> kKeys{{
    {SettingKey::LastAccessSplitFilename, u"LAST_ACCESS_SPLIT_FILENAME", SettingKind::Text},
    {SettingKey::LastAccessSplitDirectory, u"LAST_ACCESS_SPLIT_DIRECTORY", SettingKind::Text},
    {SettingKey::EmailSender, u"EMAIL_SENDER", SettingKind::Text},
    {SettingKey::EmailRecipients, u"EMAIL_RECIPIENTS", SettingKind::Text},
    {SettingKey::EmailSubject, u"EMAIL_SUBJECT", SettingKind::Text},
    {SettingKey::EmailContents, u"EMAIL_CONTENTS", SettingKind::Text},
    {SettingKey::EmailHtmlFormat, u"EMAIL_HTML_FORMAT", SettingKind::Flag},
    {SettingKey::FtpRemoteServer, u"FTP_REMOTE_SERVER", SettingKind::Text},
    {SettingKey::FtpPortNo, u"FTP_PORT_NO", SettingKind::Number},
    {SettingKey::FtpLoginId, u"FTP_LOGIN_ID", SettingKind::Text},
    {SettingKey::FtpLoginPassword, u"FTP_LOGIN_PASSWORD", SettingKind::Password},
    {SettingKey::FtpRemotePath, u"FTP_REMOTE_PATH", SettingKind::Text},
    {SettingKey::SmtpServer, u"SMTP_SERVER", SettingKind::Text},
    {SettingKey::SmtpPortNo, u"SMTP_PORT_NO", SettingKind::Number},
    {SettingKey::CompressionFileFormat, u"COMPRESSION_FILE_FORMAT", SettingKind::Number},
    {SettingKey::CompressionRatio, u"COMPRESSION_RATIO", SettingKind::Number},
    {SettingKey::CompressionTempWorkingDirectory, u"COMPRESSION_TEMP_WORKING_DIRECTORY", SettingKind::Text},
    {SettingKey::LineTerminator, u"LINE_TERMINATOR", SettingKind::Number},
    {SettingKey::WindowAlwaysOnTop, u"WINDOW_ALWAYS_ON_TOP", SettingKind::Flag},
    {SettingKey::SmtpSecurity, u"SMTP_SECURITY", SettingKind::Number},
    {SettingKey::SmtpAuthType, u"SMTP_AUTH_TYPE", SettingKind::Text},
    {SettingKey::SmtpLoginId, u"SMTP_LOGIN_ID", SettingKind::Text},
    {SettingKey::SmtpLoginPassword, u"SMTP_LOGIN_PASSWORD", SettingKind::Password},
    {SettingKey::SmtpTlsCaFile, u"SMTP_TLS_CA_FILE", SettingKind::Text},
    {SettingKey::SmtpTlsFingerprint, u"SMTP_TLS_FINGERPRINT", SettingKind::Text},
    {SettingKey::FtpProtocol, u"FTP_PROTOCOL", SettingKind::Number},
    {SettingKey::FtpTlsCaFile, u"FTP_TLS_CA_FILE", SettingKind::Text},
    {SettingKey::FtpTlsPinnedKey, u"FTP_TLS_PINNED_KEY", SettingKind::Text},
    {SettingKey::FtpSshHostKey, u"FTP_SSH_HOST_KEY", SettingKind::Text},
    {SettingKey::FtpSshKeyFile, u"FTP_SSH_KEY_FILE", SettingKind::Text},
    {SettingKey::SmtpAllowPlainAuth, u"SMTP_ALLOW_PLAIN_AUTH", SettingKind::Flag},
    {SettingKey::FtpSshKeyPassphrase, u"FTP_SSH_KEY_PASSPHRASE", SettingKind::Password},
    {SettingKey::DeliveryRetries, u"DELIVERY_RETRIES", SettingKind::Number},
    {SettingKey::EmailSubjectNumbering, u"EMAIL_SUBJECT_NUMBERING", SettingKind::Flag},
    {SettingKey::DeliveryQueue, u"DELIVERY_QUEUE", SettingKind::Number},
    {SettingKey::RecoveryPercent, u"RECOVERY_PERCENT", SettingKind::Number},
    {SettingKey::SplitSize, u"SPLIT_SIZE", SettingKind::Number},
    {SettingKey::SplitUnit, u"SPLIT_UNIT", SettingKind::Number},
    {SettingKey::SplitOpenOutput, u"SPLIT_OPEN_OUTPUT", SettingKind::Flag},
    {SettingKey::SplitCompress, u"SPLIT_COMPRESS", SettingKind::Flag},
    {SettingKey::SplitDigestInput, u"SPLIT_DIGEST_INPUT", SettingKind::Flag},
    {SettingKey::SplitDigestSubFiles, u"SPLIT_DIGEST_SUB_FILES", SettingKind::Flag},
    {SettingKey::SplitWriteDigestFile, u"SPLIT_WRITE_DIGEST_FILE", SettingKind::Flag},
    {SettingKey::SplitEmail, u"SPLIT_EMAIL", SettingKind::Flag},
    {SettingKey::SplitFtp, u"SPLIT_FTP", SettingKind::Flag},
    {SettingKey::WindowWidth, u"WINDOW_WIDTH", SettingKind::Number},
    {SettingKey::WindowHeight, u"WINDOW_HEIGHT", SettingKind::Number},
    {SettingKey::WindowPage, u"WINDOW_PAGE", SettingKind::Number},
}};

}  // namespace

const std::array<SettingKeyInfo, kSettingKeyCount>& SettingKeys() { return kKeys; }

// Names are compared code unit by code unit, so u"email_sender" finds nothing; callers must test
// for nullptr before using the row.
const SettingKeyInfo* FindSettingKey(std::u16string_view name) {
    for (const auto& info : kKeys)
        if (info.name == name) return &info;
    return nullptr;
}

// Searches by key instead of indexing with the enumerator, so rows can be moved without breaking
// the lookup. An enumerator added without a row would end up with the first row's name and kind.
const SettingKeyInfo& SettingKeyInfoOf(SettingKey key) {
    for (const auto& info : kKeys)
        if (info.key == key) return info;
    return kKeys.front();  // not reached: the table holds every key
}

}  // namespace qtxfs
