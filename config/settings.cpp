#include "config/settings.h"

#include <algorithm>
#include <limits>

#include "config/config_path.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::u16string DecimalText(std::int32_t value) { return Ascii(std::to_string(value)); }

}  // namespace

std::int32_t LeadingInteger(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > kLimit) value = kLimit;  // saturate; the clamp below decides
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

const PasswordKey* Settings::Key(MissingKeyFile missing) {
    if (key_) return &*key_;
    PasswordKey key;
    std::u16string error;
    if (!LoadPasswordKey(PasswordKeyFile(), missing, key, error)) {
        SetError(error);
        return nullptr;
    }
    key_ = key;
    return &*key_;
}

std::filesystem::path Settings::PasswordKeyFile() const {
    return keyFile_.empty() ? PasswordKeyPathFor(DefaultConfigurationPath()) : keyFile_;
}

void Settings::BindPasswordKeyFile(const std::filesystem::path& keyFile) {
    if (keyFile == PasswordKeyFile()) {
        keyFile_ = keyFile;
        return;
    }
    // A stored password made with the old key must stay readable under the new one. When
    // either key cannot be had, the stored form is kept as it is: that is all there is.
    if (!ftpLoginPassword_.Empty()) {
        const std::u16string errorBefore(lastErrorText_.View());
        const PasswordKey* oldKey = Key(MissingKeyFile::Fail);
        PasswordKey newKey;
        std::u16string error;
        if (oldKey != nullptr && LoadPasswordKey(keyFile, MissingKeyFile::Create, newKey, error)) {
            if (!(newKey == *oldKey)) {
                ftpLoginPassword_ = ProtectPassword(UnprotectPassword(ftpLoginPassword_, *oldKey), newKey);
                smtpLoginPassword_ = ProtectPassword(UnprotectPassword(smtpLoginPassword_, *oldKey), newKey);
            }
        }
        lastErrorText_ = errorBefore;
    }
    keyFile_ = keyFile;
    key_.reset();
}

bool Settings::SetPassword(StoredPassword& stored, PlainPassword& plain, std::u16string_view text, bool isStoredForm) {
    plain.Clear();
    if (isStoredForm) {
        stored = text;
        return true;
    }
    const PasswordKey* key = Key(MissingKeyFile::Create);
    if (key == nullptr) return false;
    // Cut the clear text rather than the stored form, which would be unreadable when cut.
    stored = ProtectPassword(text.substr(0, kFtpPasswordMaxLength), *key);
    return true;
}

std::u16string_view Settings::PasswordPlain(const StoredPassword& stored, PlainPassword& plain) {
    plain.Clear();
    if (stored.Empty()) return plain;
    const PasswordKey* key = Key(MissingKeyFile::Fail);
    if (key == nullptr) return plain;
    plain = UnprotectPassword(stored, *key);
    return plain;
}

bool Settings::SetFtpPassword(std::u16string_view text, bool isStoredForm) {
    return SetPassword(ftpLoginPassword_, ftpPasswordPlain_, text, isStoredForm);
}

bool Settings::SetSmtpPassword(std::u16string_view text, bool isStoredForm) {
    return SetPassword(smtpLoginPassword_, smtpPasswordPlain_, text, isStoredForm);
}

std::u16string_view Settings::SmtpPasswordPlain() { return PasswordPlain(smtpLoginPassword_, smtpPasswordPlain_); }

std::size_t Settings::KeptFtpPasswordLength(std::u16string_view text) {
    return std::min(ProtectableLength(text), kFtpPasswordMaxLength);
}

std::u16string_view Settings::FtpPasswordPlain() { return PasswordPlain(ftpLoginPassword_, ftpPasswordPlain_); }

std::u16string Settings::ValueText(SettingKey key) const {
    auto flag = [](bool on) { return std::u16string(on ? u"1" : u"0"); };
    switch (key) {
        case SettingKey::LastAccessSplitFilename: return lastAccessSplitFilename_.Str();
        case SettingKey::LastAccessSplitDirectory: return lastAccessSplitDirectory_.Str();
        case SettingKey::EmailSender: return emailSender_.Str();
        case SettingKey::EmailRecipients: return emailRecipients_.Str();
        case SettingKey::EmailSubject: return emailSubject_.Str();
        case SettingKey::EmailContents: return emailContents_.Str();
        case SettingKey::EmailHtmlFormat: return flag(emailHtmlFormat_);
        case SettingKey::FtpRemoteServer: return ftpRemoteServer_.Str();
        case SettingKey::FtpPortNo: return DecimalText(ftpPortNo_);
        case SettingKey::FtpLoginId: return ftpLoginId_.Str();
        case SettingKey::FtpLoginPassword: return ftpLoginPassword_.Str();
        case SettingKey::FtpRemotePath: return ftpRemotePath_.Str();
        case SettingKey::SmtpServer: return smtpServer_.Str();
        case SettingKey::SmtpPortNo: return DecimalText(smtpPortNo_);
        case SettingKey::CompressionFileFormat: return DecimalText(compressionFileFormat_);
        case SettingKey::CompressionRatio: return DecimalText(compressionRatio_);
        case SettingKey::CompressionTempWorkingDirectory: return compressionTempWorkingDirectory_.Str();
        case SettingKey::LineTerminator: return DecimalText(lineTerminator_);
        case SettingKey::WindowAlwaysOnTop: return flag(windowAlwaysOnTop_);
        case SettingKey::SmtpSecurity: return DecimalText(smtpSecurity_);
        case SettingKey::SmtpAuthType: return smtpAuthType_.Str();
        case SettingKey::SmtpLoginId: return smtpLoginId_.Str();
        case SettingKey::SmtpLoginPassword: return smtpLoginPassword_.Str();
        case SettingKey::SmtpTlsCaFile: return smtpTlsCaFile_.Str();
        case SettingKey::SmtpTlsFingerprint: return smtpTlsFingerprint_.Str();
        case SettingKey::FtpProtocol: return DecimalText(ftpProtocol_);
        case SettingKey::FtpTlsCaFile: return ftpTlsCaFile_.Str();
        case SettingKey::FtpTlsPinnedKey: return ftpTlsPinnedKey_.Str();
        case SettingKey::FtpSshHostKey: return ftpSshHostKey_.Str();
        case SettingKey::FtpSshKeyFile: return ftpSshKeyFile_.Str();
    }
    return {};
}

void Settings::ApplyValueText(SettingKey key, std::u16string_view text) {
    const bool flag = !text.empty() && text.front() == u'1';
    const std::int32_t number = LeadingInteger(text);
    auto inRange = [&](std::int32_t low, std::int32_t high, std::int32_t otherwise) {
        return number >= low && number <= high ? number : otherwise;
    };
    switch (key) {
        case SettingKey::LastAccessSplitFilename: SetLastAccessSplitFilename(text); break;
        case SettingKey::LastAccessSplitDirectory: SetLastAccessSplitDirectory(text); break;
        case SettingKey::EmailSender: SetEmailSender(text); break;
        case SettingKey::EmailRecipients: SetEmailRecipients(text); break;
        case SettingKey::EmailSubject: SetEmailSubject(text); break;
        case SettingKey::EmailContents: SetEmailContents(text); break;
        case SettingKey::EmailHtmlFormat: SetEmailHtmlFormat(flag); break;
        case SettingKey::FtpRemoteServer: SetFtpRemoteServer(text); break;
        case SettingKey::FtpPortNo: SetFtpPortNo(number == 0 ? 21 : number); break;
        case SettingKey::FtpLoginId: SetFtpLoginId(text); break;
        case SettingKey::FtpLoginPassword: SetFtpPassword(text, true); break;
        case SettingKey::FtpRemotePath: SetFtpRemotePath(text); break;
        case SettingKey::SmtpServer: SetSmtpServer(text); break;
        case SettingKey::SmtpPortNo: SetSmtpPortNo(number == 0 ? 25 : number); break;
        case SettingKey::CompressionFileFormat: SetCompressionFileFormat(number); break;
        case SettingKey::CompressionRatio: SetCompressionRatio(inRange(0, 10, 5)); break;
        case SettingKey::CompressionTempWorkingDirectory: SetCompressionTempWorkingDirectory(text); break;
        case SettingKey::LineTerminator: SetLineTerminator(inRange(0, 2, 2)); break;
        case SettingKey::WindowAlwaysOnTop: SetWindowAlwaysOnTop(flag); break;
        case SettingKey::SmtpSecurity: SetSmtpSecurity(inRange(0, 2, 0)); break;
        case SettingKey::SmtpAuthType: SetSmtpAuthType(text); break;
        case SettingKey::SmtpLoginId: SetSmtpLoginId(text); break;
        case SettingKey::SmtpLoginPassword: SetSmtpPassword(text, true); break;
        case SettingKey::SmtpTlsCaFile: SetSmtpTlsCaFile(text); break;
        case SettingKey::SmtpTlsFingerprint: SetSmtpTlsFingerprint(text); break;
        // An unknown protocol falls back to plain FTP, what a file without the key means.
        case SettingKey::FtpProtocol: SetFtpProtocol(inRange(0, 3, 0)); break;
        case SettingKey::FtpTlsCaFile: SetFtpTlsCaFile(text); break;
        case SettingKey::FtpTlsPinnedKey: SetFtpTlsPinnedKey(text); break;
        case SettingKey::FtpSshHostKey: SetFtpSshHostKey(text); break;
        case SettingKey::FtpSshKeyFile: SetFtpSshKeyFile(text); break;
    }
}

}  // namespace qtxfs
