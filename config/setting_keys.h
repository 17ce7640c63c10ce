#pragma once
// The configuration keys, in the order the configuration file lists them. The reader, the
// writer and qtxfs config all walk this one table.
#include <array>
#include <cstddef>
#include <string_view>

namespace qtxfs {

enum class SettingKey {
    LastAccessSplitFilename,
    LastAccessSplitDirectory,
    EmailSender,
    EmailRecipients,
    EmailSubject,
    EmailContents,
    EmailHtmlFormat,
    FtpRemoteServer,
    FtpPortNo,
    FtpLoginId,
    FtpLoginPassword,
    FtpRemotePath,
    SmtpServer,
    SmtpPortNo,
    CompressionFileFormat,
    CompressionRatio,
    CompressionTempWorkingDirectory,
    LineTerminator,
    WindowAlwaysOnTop,
    SmtpSecurity,
    SmtpAuthType,
    SmtpLoginId,
    SmtpLoginPassword,
    SmtpTlsCaFile,
    SmtpTlsFingerprint,
    FtpProtocol,
    FtpTlsCaFile,
    FtpTlsPinnedKey,
    FtpSshHostKey,
    FtpSshKeyFile,
    SmtpAllowPlainAuth,
    FtpSshKeyPassphrase,
    DeliveryRetries,
    EmailSubjectNumbering,
    DeliveryQueue,
    RecoveryPercent,
    SplitSize,
    SplitUnit,
    SplitOpenOutput,
    SplitCompress,
    SplitDigestInput,
    SplitDigestSubFiles,
    SplitWriteDigestFile,
    SplitEmail,
    SplitFtp,
    WindowWidth,
    WindowHeight,
    WindowPage,
};

enum class SettingKind { Text, Number, Flag, Password };

struct SettingKeyInfo {
    SettingKey key;
    std::u16string_view name;  // the element name, e.g. u"EMAIL_SENDER"
    SettingKind kind;
};

inline constexpr std::size_t kSettingKeyCount = 48;

// Every key, in file order.
const std::array<SettingKeyInfo, kSettingKeyCount>& SettingKeys();

// Exact, case-sensitive lookup by element name; nullptr for no key.
const SettingKeyInfo* FindSettingKey(std::u16string_view name);
// The row of a key: every key has one.
const SettingKeyInfo& SettingKeyInfoOf(SettingKey key);

}  // namespace qtxfs
