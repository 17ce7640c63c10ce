#pragma once
// Everything the user configures that outlives a run, one field per configuration key. Texts are
// kept whole, whatever their length: a value cut short names another address, file or server.
// Enumerated keys are typed; number and flag setters store what they are given: ranges are the
// business of the editing controls and of the configuration reader.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/password_key.h"
#include "config/password_protection.h"
#include "config/setting_choices.h"
#include "config/setting_keys.h"

namespace qtxfs {

class Settings {
public:
    Settings() = default;

    std::u16string_view LastAccessSplitFilename() const { return lastAccessSplitFilename_; }
    void SetLastAccessSplitFilename(std::u16string_view text) { lastAccessSplitFilename_ = text; }
    std::u16string_view LastAccessSplitDirectory() const { return lastAccessSplitDirectory_; }
    void SetLastAccessSplitDirectory(std::u16string_view text) { lastAccessSplitDirectory_ = text; }

    std::u16string_view EmailSender() const { return emailSender_; }
    void SetEmailSender(std::u16string_view text) { emailSender_ = text; }
    std::u16string_view EmailRecipients() const { return emailRecipients_; }
    void SetEmailRecipients(std::u16string_view text) { emailRecipients_ = text; }
    std::u16string_view EmailSubject() const { return emailSubject_; }
    void SetEmailSubject(std::u16string_view text) { emailSubject_ = text; }
    std::u16string_view EmailContents() const { return emailContents_; }
    void SetEmailContents(std::u16string_view text) { emailContents_ = text; }
    bool EmailHtmlFormat() const { return emailHtmlFormat_; }
    void SetEmailHtmlFormat(bool on) { emailHtmlFormat_ = on; }

    std::u16string_view FtpRemoteServer() const { return ftpRemoteServer_; }
    void SetFtpRemoteServer(std::u16string_view text) { ftpRemoteServer_ = text; }
    std::int32_t FtpPortNo() const { return ftpPortNo_; }
    void SetFtpPortNo(std::int32_t port) { ftpPortNo_ = port; }
    std::u16string_view FtpLoginId() const { return ftpLoginId_; }
    void SetFtpLoginId(std::u16string_view text) { ftpLoginId_ = text; }
    std::u16string_view FtpRemotePath() const { return ftpRemotePath_; }
    void SetFtpRemotePath(std::u16string_view text) { ftpRemotePath_ = text; }

    // How the FTP channel reaches the server. The trust settings below apply to the TLS and SFTP
    // choices only.
    qtxfs::FtpProtocol FtpProtocol() const { return ftpProtocol_; }
    void SetFtpProtocol(qtxfs::FtpProtocol protocol) { ftpProtocol_ = protocol; }
    // CA certificates trusted in place of the system's store.
    std::u16string_view FtpTlsCaFile() const { return ftpTlsCaFile_; }
    void SetFtpTlsCaFile(std::u16string_view text) { ftpTlsCaFile_ = text; }
    // The server's public key as libcurl pins it, "sha256//<base64>".
    std::u16string_view FtpTlsPinnedKey() const { return ftpTlsPinnedKey_; }
    void SetFtpTlsPinnedKey(std::u16string_view text) { ftpTlsPinnedKey_ = text; }
    // The SFTP server's host-key fingerprint as OpenSSH prints it, "SHA256:<base64>".
    std::u16string_view FtpSshHostKey() const { return ftpSshHostKey_; }
    void SetFtpSshHostKey(std::u16string_view text) { ftpSshHostKey_ = text; }
    // A private key file for SFTP logins; only its path is kept here.
    std::u16string_view FtpSshKeyFile() const { return ftpSshKeyFile_; }
    void SetFtpSshKeyFile(std::u16string_view text) { ftpSshKeyFile_ = text; }

    std::u16string_view SmtpServer() const { return smtpServer_; }
    void SetSmtpServer(std::u16string_view text) { smtpServer_ = text; }
    std::int32_t SmtpPortNo() const { return smtpPortNo_; }
    void SetSmtpPortNo(std::int32_t port) { smtpPortNo_ = port; }

    ArchiveFormat CompressionFileFormat() const { return compressionFileFormat_; }
    void SetCompressionFileFormat(ArchiveFormat format) { compressionFileFormat_ = format; }
    // 0 (none) to 10 (maximum).
    std::int32_t CompressionRatio() const { return compressionRatio_; }
    void SetCompressionRatio(std::int32_t level) { compressionRatio_ = level; }
    std::u16string_view CompressionTempWorkingDirectory() const { return compressionTempWorkingDirectory_; }
    void SetCompressionTempWorkingDirectory(std::u16string_view text) { compressionTempWorkingDirectory_ = text; }

    qtxfs::LineTerminator LineTerminator() const { return lineTerminator_; }
    void SetLineTerminator(qtxfs::LineTerminator terminator) { lineTerminator_ = terminator; }
    bool WindowAlwaysOnTop() const { return windowAlwaysOnTop_; }
    void SetWindowAlwaysOnTop(bool on) { windowAlwaysOnTop_ = on; }

    qtxfs::SmtpSecurity SmtpSecurity() const { return smtpSecurity_; }
    void SetSmtpSecurity(qtxfs::SmtpSecurity mode) { smtpSecurity_ = mode; }
    qtxfs::SmtpAuthType SmtpAuthType() const { return smtpAuthType_; }
    void SetSmtpAuthType(qtxfs::SmtpAuthType type) { smtpAuthType_ = type; }
    std::u16string_view SmtpLoginId() const { return smtpLoginId_; }
    void SetSmtpLoginId(std::u16string_view text) { smtpLoginId_ = text; }
    std::u16string_view SmtpTlsCaFile() const { return smtpTlsCaFile_; }
    void SetSmtpTlsCaFile(std::u16string_view text) { smtpTlsCaFile_ = text; }
    std::u16string_view SmtpTlsFingerprint() const { return smtpTlsFingerprint_; }
    void SetSmtpTlsFingerprint(std::u16string_view text) { smtpTlsFingerprint_ = text; }
    // A login without TLS (security None) is refused unless this is set: meant for a relay on
    // this host only, as the password otherwise crosses the network in clear.
    bool SmtpAllowPlainAuth() const { return smtpAllowPlainAuth_; }
    void SetSmtpAllowPlainAuth(bool on) { smtpAllowPlainAuth_ = on; }
    // How often a delivery that failed for a passing reason (no connection, a 4xx reply) is
    // tried again, 0..10; the waits between tries grow.
    std::int32_t DeliveryRetries() const { return deliveryRetries_; }
    void SetDeliveryRetries(std::int32_t count) { deliveryRetries_ = count; }
    // The e-mail subject ends with " (part i of N)" so the receiver can tell the set is complete.
    bool EmailSubjectNumbering() const { return emailSubjectNumbering_; }
    void SetEmailSubjectNumbering(bool on) { emailSubjectNumbering_ = on; }
    // Sub-files written and not yet delivered at most, 1..64: the split waits for delivery
    // beyond that, so the disk holds only so many sub-files ahead of the slower channel.
    std::int32_t DeliveryQueue() const { return deliveryQueue_; }
    void SetDeliveryQueue(std::int32_t count) { deliveryQueue_ = count; }
    // Recovery data a split makes beside its sub-files, as a share of the input's size, 0..100;
    // 0 makes none.
    std::int32_t RecoveryPercent() const { return recoveryPercent_; }
    void SetRecoveryPercent(std::int32_t percent) { recoveryPercent_ = percent; }

    // What the desktop program showed when it last ended, so it starts where the user left it.
    // The split page's sub-file size, 1..999999999, and what it counts: 0 KB, 1 MB, 2 lines.
    std::int32_t SplitSize() const { return splitSize_; }
    void SetSplitSize(std::int32_t size) { splitSize_ = size; }
    std::int32_t SplitUnit() const { return splitUnit_; }
    void SetSplitUnit(std::int32_t unit) { splitUnit_ = unit; }
    // The split page's option ticks.
    bool SplitFlag(SettingKey key) const;
    void SetSplitFlag(SettingKey key, bool on);
    // The main window's size in pixels (0: its starting size) and the page last shown, 0..2.
    std::int32_t WindowWidth() const { return windowWidth_; }
    void SetWindowWidth(std::int32_t width) { windowWidth_ = width; }
    std::int32_t WindowHeight() const { return windowHeight_; }
    void SetWindowHeight(std::int32_t height) { windowHeight_ = height; }
    std::int32_t WindowPage() const { return windowPage_; }
    void SetWindowPage(std::int32_t page) { windowPage_ = page; }

    // The SMTP password: the same rules and key file as the FTP password below.
    bool SetSmtpPassword(std::u16string_view text, bool isStoredForm);
    std::u16string_view SmtpPasswordStoredForm() const { return smtpLoginPassword_; }
    std::u16string_view SmtpPasswordPlain();

    // The FTP password. In memory it exists only in stored (protected) form; the clear text
    // lives only in the plain-password buffer, from FtpPasswordPlain() to the next change.
    //
    // isStoredForm true: text is a stored form (the configuration reader). Otherwise text is a
    // clear password of any length and any characters but U+0000, protected whole with the key
    // of the bound key file, which is created when missing. False, with LastErrorText() set and
    // nothing changed, for a U+0000 or when the key file cannot be used.
    bool SetFtpPassword(std::u16string_view text, bool isStoredForm);
    std::u16string_view FtpPasswordStoredForm() const { return ftpLoginPassword_; }
    // The clear password; empty for an empty stored form, and empty with LastErrorText() set
    // when the key file is missing or unusable.
    std::u16string_view FtpPasswordPlain();

    // The passphrase of the SFTP key file: the same rules and key file as the FTP password.
    bool SetFtpSshKeyPassphrase(std::u16string_view text, bool isStoredForm);
    std::u16string_view FtpSshKeyPassphraseStoredForm() const { return ftpSshKeyPassphrase_; }
    std::u16string_view FtpSshKeyPassphrasePlain();

    // Why the stored password of the key (FtpLoginPassword, SmtpLoginPassword or
    // FtpSshKeyPassphrase) cannot be read:
    // "the key file PATH is missing; the stored password cannot be read ...", or the key file's
    // own error. Empty when there is no stored password or its key file can be read. Never
    // creates a key file: a new key would not read the stored form either.
    std::u16string StoredPasswordProblem(SettingKey key);

    // Why the last save (or load, or password-key access) failed: "ERROR: (%d) %s (save PATH)"
    // (or "open") for system errors, a plain sentence otherwise.
    std::u16string_view LastErrorText() const { return lastErrorText_; }

    // The key file protecting the stored password. Until one is bound, it is the one beside
    // DefaultConfigurationPath(). A stored form already held is taken to be made with the
    // bound key; binding another key file re-protects it with the new key when both keys can be
    // read (and keeps it as it is otherwise). LoadConfiguration and SaveConfiguration bind the
    // key file beside their path, so a file carries a stored form its own key file can read.
    void BindPasswordKeyFile(const std::filesystem::path& keyFile);
    std::filesystem::path PasswordKeyFile() const;

    // Reads a configuration file (any encoding the XML parser detects) and applies every key it
    // finds; keys it lacks keep their values. A file that cannot be read or parsed changes no
    // setting and returns false with LastErrorText() set. A value outside its key's table or
    // range is not applied (the key keeps its value) and is listed in InvalidKeys(); the load
    // then returns false with LastErrorText() naming the file, every such key and its value.
    bool LoadConfiguration(const std::filesystem::path& path);
    // The keys whose values the last load refused; empty after a clean load or a save. Until
    // then the deliveries that depend on such a key refuse to run: its default is not what the
    // user chose, and for security settings it would be the weakest choice.
    const std::vector<SettingKey>& InvalidKeys() const { return invalidKeys_; }
    // Writes every setting as UTF-16 XML. The file is replaced atomically (a temporary file in
    // the same directory, flushed, then renamed over it) and readable by its owner only; its
    // directory is created (mode 0700) when missing. A text holding U+0000 is refused (the file
    // could not keep it). False with LastErrorText() set; the old file is then untouched.
    bool SaveConfiguration(const std::filesystem::path& path);

    // A value as the configuration file holds it, unescaped: texts as they are, numbers in
    // decimal, flags 1 or 0, the password in stored form.
    std::u16string ValueText(SettingKey key) const;
    // Applies a value the way the configuration reader does: numbers and flags must be within
    // their key's table or range (see setting_values.h), an empty one changes nothing, texts
    // are taken whole (none holding U+0000), and the password text is taken as a stored form. Returns why a value
    // was refused (nothing changed then), empty when it was applied.
    [[nodiscard]] std::u16string ApplyValueText(SettingKey key, std::u16string_view text);

private:
    const PasswordKey* Key(MissingKeyFile missing);
    bool SetPassword(SettingKey key, std::u16string& stored, std::u16string& plain, std::u16string_view text,
                     bool isStoredForm);
    std::u16string_view PasswordPlain(const std::u16string& stored, std::u16string& plain);
    const std::u16string& StoredPassword(SettingKey key) const;
    void SetError(std::u16string_view text) { lastErrorText_ = text; }

    std::u16string lastAccessSplitFilename_;
    std::u16string lastAccessSplitDirectory_;
    std::u16string emailSender_;
    std::u16string emailRecipients_;
    std::u16string emailSubject_;
    std::u16string emailContents_;
    bool emailHtmlFormat_ = false;
    std::u16string ftpRemoteServer_;
    std::int32_t ftpPortNo_ = 21;
    std::u16string ftpLoginId_;
    std::u16string ftpLoginPassword_;
    std::u16string ftpRemotePath_;
    std::u16string smtpServer_;
    std::int32_t smtpPortNo_ = 25;
    ArchiveFormat compressionFileFormat_ = ArchiveFormat::Zip;
    std::int32_t compressionRatio_ = 5;
    std::u16string compressionTempWorkingDirectory_;
    qtxfs::LineTerminator lineTerminator_ = qtxfs::LineTerminator::CrLf;
    bool windowAlwaysOnTop_ = false;
    qtxfs::SmtpSecurity smtpSecurity_ = qtxfs::SmtpSecurity::None;
    qtxfs::SmtpAuthType smtpAuthType_ = qtxfs::SmtpAuthType::None;
    std::u16string smtpLoginId_;
    std::u16string smtpLoginPassword_;
    std::u16string smtpTlsCaFile_;
    std::u16string smtpTlsFingerprint_;
    qtxfs::FtpProtocol ftpProtocol_ = qtxfs::FtpProtocol::Ftp;
    std::u16string ftpTlsCaFile_;
    std::u16string ftpTlsPinnedKey_;
    std::u16string ftpSshHostKey_;
    std::u16string ftpSshKeyFile_;
    bool smtpAllowPlainAuth_ = false;
    std::u16string ftpSshKeyPassphrase_;
    std::int32_t deliveryRetries_ = 3;
    bool emailSubjectNumbering_ = true;
    std::int32_t deliveryQueue_ = 2;
    std::int32_t recoveryPercent_ = 0;
    std::int32_t splitSize_ = 500;
    std::int32_t splitUnit_ = 0;
    // Indexed from SettingKey::SplitOpenOutput.
    std::array<bool, 7> splitFlags_{};
    std::int32_t windowWidth_ = 0;
    std::int32_t windowHeight_ = 0;
    std::int32_t windowPage_ = 0;

    std::u16string ftpPasswordPlain_;
    std::u16string smtpPasswordPlain_;
    std::u16string ftpSshKeyPassphrasePlain_;
    std::u16string lastErrorText_;
    std::vector<SettingKey> invalidKeys_;

    std::filesystem::path keyFile_;  // empty: the default one
    std::optional<PasswordKey> key_;
};

}  // namespace qtxfs
