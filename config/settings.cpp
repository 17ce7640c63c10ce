/*
 * Turns setting values into the text a configuration file holds and back, and keeps passwords
 * encrypted in memory. ApplyValueText checks a text and passes it to the key's setter, and
 * ValueText gives the matching text, so a key needs a case in both. The password methods share one
 * key, read from the key file on first need and then cached, and one error text. A clear password
 * is protected when it is set and decrypted only on request into its own buffer, which is wiped
 * before each reuse. Binding another key file re-encrypts the stored forms before the cached key
 * is dropped.
 */
#include "config/settings.h"

#include <string.h>

#include <algorithm>

#include "config/config_path.h"
#include "config/setting_values.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

// Space and U+0009 to U+000D only; a no-break space, for one, does not count as blank.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::u16string DecimalText(std::int32_t value) { return Ascii(std::to_string(value)); }

// The file holds the enumerator's numeric value, so renumbering such an enum changes the meaning
// of files already saved.
template <typename Choice>
std::u16string ChoiceText(Choice choice) {
    return DecimalText(static_cast<std::int32_t>(choice));
}

// True for an empty text too, as the loop then finds nothing to object to.
bool IsBlank(std::u16string_view text) {
    for (char16_t c : text)
        if (!IsSpace(c)) return false;
    return true;
}

// A clear password leaves no copy behind in the buffer it was kept in.
void Wipe(std::u16string& text) {
    ::explicit_bzero(text.data(), text.size() * sizeof(char16_t));
    // Clearing has to come last: the overwrite takes its length from size(), and after clear() it
    // would cover no bytes.
    text.clear();
}

}  // namespace

// Loads the key once and then answers from key_, so missing matters only while nothing is cached.
// The pointer leads into this object and holds until BindPasswordKeyFile resets key_. Null means
// the load failed and LastErrorText() says why.
const PasswordKey* Settings::Key(MissingKeyFile missing) {
    if (key_) return &*key_;
    // Loaded into a local first, so a failed load leaves key_ unset and the next call tries the
    // file again.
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
    // Paths are compared as text. Two spellings of one file go on to the part below, where the
    // keys turn out equal and nothing is re-encrypted.
    if (keyFile == PasswordKeyFile()) {
        // Naming the default file explicitly fixes it: a later change of the default path no
        // longer moves the key file. The cached key stays, as the file is the same.
        keyFile_ = keyFile;
        return;
    }
    // A stored password made with the old key must stay readable under the new one. When
    // either key cannot be had, the stored form is kept as it is: that is all there is.
    if (!ftpLoginPassword_.empty() || !smtpLoginPassword_.empty() || !ftpSshKeyPassphrase_.empty()) {
        // Key() overwrites the error text on failure. A key that cannot be read is tolerated here,
        // so the caller's earlier message is put back afterwards.
        const std::u16string errorBefore(lastErrorText_);
        // Must run while keyFile_ still names the old file, since Key() reads whichever file
        // PasswordKeyFile() gives.
        const PasswordKey* oldKey = Key(MissingKeyFile::Fail);
        PasswordKey newKey;
        std::u16string error;
        // The order matters: without the old key nothing can be re-encrypted, and the new key file
        // is then not created here.
        if (oldKey != nullptr && LoadPasswordKey(keyFile, MissingKeyFile::Create, newKey, error)) {
            if (!(newKey == *oldKey)) {
                for (std::u16string* stored : {&ftpLoginPassword_, &smtpLoginPassword_, &ftpSshKeyPassphrase_}) {
                    // An empty stored form means no password; protecting an empty text could turn
                    // it into a form that looks like one.
                    if (stored->empty()) continue;
                    std::u16string plain = UnprotectPassword(*stored, *oldKey);
                    *stored = ProtectPassword(plain, newKey);
                    Wipe(plain);
                }
            }
        }
        lastErrorText_ = errorBefore;
    }
    keyFile_ = keyFile;
    // Without the reset, Key() would go on returning the old file's key for passwords now under
    // the new one.
    key_.reset();
}

// Common path of the three password setters. The clear buffer is wiped first, even if the new text
// is then refused, so text must not be a view of that same buffer. The stored form is replaced
// only once the key is at hand.
bool Settings::SetPassword(SettingKey setting, std::u16string& stored, std::u16string& plain, std::u16string_view text,
                           bool isStoredForm) {
    Wipe(plain);
    if (isStoredForm) {
        // Taken unread and without loading a key; whether its key file can be read shows only in
        // StoredPasswordProblem or when the clear text is asked for.
        stored = text;
        return true;
    }
    if (std::u16string problem = TextValueProblem(setting, text); !problem.empty()) {
        SetError(problem);
        return false;
    }
    const PasswordKey* key = Key(MissingKeyFile::Create);
    if (key == nullptr) return false;
    stored = ProtectPassword(text, *key);
    return true;
}

// Decrypts afresh on each call. The returned view points into plain, so the next request for or
// change of the same password invalidates it. An empty view can mean no password or a failed key
// load.
std::u16string_view Settings::PasswordPlain(const std::u16string& stored, std::u16string& plain) {
    Wipe(plain);
    if (stored.empty()) return plain;
    // A missing key file is not created: a fresh key could not decrypt the form already stored.
    const PasswordKey* key = Key(MissingKeyFile::Fail);
    if (key == nullptr) return plain;
    plain = UnprotectPassword(stored, *key);
    return plain;
}

bool Settings::SetFtpPassword(std::u16string_view text, bool isStoredForm) {
    // The stored field and the clear buffer must belong to the same password, or an outdated clear
    // text would survive the change.
    return SetPassword(SettingKey::FtpLoginPassword, ftpLoginPassword_, ftpPasswordPlain_, text, isStoredForm);
}

bool Settings::SetSmtpPassword(std::u16string_view text, bool isStoredForm) {
    return SetPassword(SettingKey::SmtpLoginPassword, smtpLoginPassword_, smtpPasswordPlain_, text, isStoredForm);
}

std::u16string_view Settings::SmtpPasswordPlain() { return PasswordPlain(smtpLoginPassword_, smtpPasswordPlain_); }

std::u16string_view Settings::FtpPasswordPlain() { return PasswordPlain(ftpLoginPassword_, ftpPasswordPlain_); }

bool Settings::SetFtpSshKeyPassphrase(std::u16string_view text, bool isStoredForm) {
    return SetPassword(SettingKey::FtpSshKeyPassphrase, ftpSshKeyPassphrase_, ftpSshKeyPassphrasePlain_, text,
                       isStoredForm);
}

std::u16string_view Settings::FtpSshKeyPassphrasePlain() {
    return PasswordPlain(ftpSshKeyPassphrase_, ftpSshKeyPassphrasePlain_);
}

// Any key other than the two tested yields the FTP login password, so callers must pass only
// password keys.
const std::u16string& Settings::StoredPassword(SettingKey key) const {
    if (key == SettingKey::SmtpLoginPassword) return smtpLoginPassword_;
    if (key == SettingKey::FtpSshKeyPassphrase) return ftpSshKeyPassphrase_;
    return ftpLoginPassword_;
}

// Tests only that the key can be loaded, not that the stored form decrypts with it. The reason is
// picked up from lastErrorText_, which is then restored, so asking leaves the last real error in
// place.
std::u16string Settings::StoredPasswordProblem(SettingKey key) {
    const std::u16string& stored = StoredPassword(key);
    if (stored.empty()) return {};
    const std::u16string errorBefore = lastErrorText_;
    const bool readable = Key(MissingKeyFile::Fail) != nullptr;
    std::u16string problem = readable ? std::u16string() : lastErrorText_;
    lastErrorText_ = errorBefore;
    return problem;
}

namespace {

// The place of a split page tick among the flags; the ticks follow one another in the key table.
std::size_t SplitFlagIndex(SettingKey key) {
    // Unsigned subtraction: a key before SplitOpenOutput would wrap to a huge index, so
    // IsSplitFlag must be asked first. The seven ticks in a row give 0 for SplitOpenOutput to 6
    // for SplitFtp.
    return static_cast<std::size_t>(key) - static_cast<std::size_t>(SettingKey::SplitOpenOutput);
}

bool IsSplitFlag(SettingKey key) { return key >= SettingKey::SplitOpenOutput && key <= SettingKey::SplitFtp; }

}  // namespace

// The range test short-circuits the array access; a key that is no split tick reads as false.
bool Settings::SplitFlag(SettingKey key) const { return IsSplitFlag(key) && splitFlags_[SplitFlagIndex(key)]; }

void Settings::SetSplitFlag(SettingKey key, bool on) {
    if (IsSplitFlag(key)) splitFlags_[SplitFlagIndex(key)] = on;
}

std::u16string Settings::ValueText(SettingKey key) const {
    auto flag = [](bool on) { return std::u16string(on ? u"1" : u"0"); };
    switch (key) {
        case SettingKey::LastAccessSplitFilename: return lastAccessSplitFilename_;
        case SettingKey::LastAccessSplitDirectory: return lastAccessSplitDirectory_;
        case SettingKey::EmailSender: return emailSender_;
        case SettingKey::EmailRecipients: return emailRecipients_;
        case SettingKey::EmailSubject: return emailSubject_;
        case SettingKey::EmailContents: return emailContents_;
        case SettingKey::EmailHtmlFormat: return flag(emailHtmlFormat_);
        case SettingKey::FtpRemoteServer: return ftpRemoteServer_;
        case SettingKey::FtpPortNo: return DecimalText(ftpPortNo_);
        case SettingKey::FtpLoginId: return ftpLoginId_;
        case SettingKey::FtpLoginPassword: return ftpLoginPassword_;
        case SettingKey::FtpRemotePath: return ftpRemotePath_;
        case SettingKey::SmtpServer: return smtpServer_;
        case SettingKey::SmtpPortNo: return DecimalText(smtpPortNo_);
        case SettingKey::CompressionFileFormat: return ChoiceText(compressionFileFormat_);
        case SettingKey::CompressionRatio: return DecimalText(compressionRatio_);
        case SettingKey::CompressionTempWorkingDirectory: return compressionTempWorkingDirectory_;
        case SettingKey::LineTerminator: return ChoiceText(lineTerminator_);
        case SettingKey::WindowAlwaysOnTop: return flag(windowAlwaysOnTop_);
        case SettingKey::SmtpSecurity: return ChoiceText(smtpSecurity_);
        // Written as a name, unlike the other enumerated keys, which are written as numbers;
        // StoredNumber turns it back into the enumerator's number.
        case SettingKey::SmtpAuthType: return std::u16string(SmtpAuthTypeName(smtpAuthType_));
        case SettingKey::SmtpLoginId: return smtpLoginId_;
        case SettingKey::SmtpLoginPassword: return smtpLoginPassword_;
        case SettingKey::SmtpTlsCaFile: return smtpTlsCaFile_;
        case SettingKey::SmtpTlsFingerprint: return smtpTlsFingerprint_;
        case SettingKey::FtpProtocol: return ChoiceText(ftpProtocol_);
        case SettingKey::FtpTlsCaFile: return ftpTlsCaFile_;
        case SettingKey::FtpTlsPinnedKey: return ftpTlsPinnedKey_;
        case SettingKey::FtpSshHostKey: return ftpSshHostKey_;
        case SettingKey::FtpSshKeyFile: return ftpSshKeyFile_;
        case SettingKey::SmtpAllowPlainAuth: return flag(smtpAllowPlainAuth_);
        case SettingKey::FtpSshKeyPassphrase: return ftpSshKeyPassphrase_;
        case SettingKey::DeliveryRetries: return DecimalText(deliveryRetries_);
        case SettingKey::EmailSubjectNumbering: return flag(emailSubjectNumbering_);
        case SettingKey::DeliveryQueue: return DecimalText(deliveryQueue_);
        case SettingKey::RecoveryPercent: return DecimalText(recoveryPercent_);
        case SettingKey::SplitSize: return DecimalText(splitSize_);
        case SettingKey::SplitUnit: return DecimalText(splitUnit_);
        case SettingKey::SplitOpenOutput:
        case SettingKey::SplitCompress:
        case SettingKey::SplitDigestInput:
        case SettingKey::SplitDigestSubFiles:
        case SettingKey::SplitWriteDigestFile:
        case SettingKey::SplitEmail:
        case SettingKey::SplitFtp: return flag(SplitFlag(key));
        case SettingKey::WindowWidth: return DecimalText(windowWidth_);
        case SettingKey::WindowHeight: return DecimalText(windowHeight_);
        case SettingKey::WindowPage: return DecimalText(windowPage_);
    }
    return {};
}

std::u16string Settings::ApplyValueText(SettingKey key, std::u16string_view text) {
    // The table is indexed by the key's enum value, so its rows must stand in the order of the
    // enumerators.
    const SettingKind kind = SettingKeys()[static_cast<std::size_t>(key)].kind;
    const bool checked = kind == SettingKind::Number || kind == SettingKind::Flag;
    // An empty number is what a file without the key means: the value stays.
    if (checked && IsBlank(text)) return {};
    // Has to precede the conversion and the casts below, which check nothing. An FTP_PROTOCOL of 9
    // is refused here, so no FtpProtocol with that value is ever made and the old choice stays.
    if (std::u16string problem = StoredValueProblem(key, text); !problem.empty()) return problem;
    const int number = StoredNumber(key, text);
    // Worked out for every key but used by the flag cases only; a text key has number 0 and
    // ignores both.
    const bool flag = number == 1;
    switch (key) {
        case SettingKey::LastAccessSplitFilename: SetLastAccessSplitFilename(text); break;
        case SettingKey::LastAccessSplitDirectory: SetLastAccessSplitDirectory(text); break;
        case SettingKey::EmailSender: SetEmailSender(text); break;
        case SettingKey::EmailRecipients: SetEmailRecipients(text); break;
        case SettingKey::EmailSubject: SetEmailSubject(text); break;
        case SettingKey::EmailContents: SetEmailContents(text); break;
        case SettingKey::EmailHtmlFormat: SetEmailHtmlFormat(flag); break;
        case SettingKey::FtpRemoteServer: SetFtpRemoteServer(text); break;
        case SettingKey::FtpPortNo: SetFtpPortNo(number); break;
        case SettingKey::FtpLoginId: SetFtpLoginId(text); break;
        // With true the text is kept as a stored form, a path that cannot fail, so the result
        // needs no check.
        case SettingKey::FtpLoginPassword: SetFtpPassword(text, true); break;
        case SettingKey::FtpRemotePath: SetFtpRemotePath(text); break;
        case SettingKey::SmtpServer: SetSmtpServer(text); break;
        case SettingKey::SmtpPortNo: SetSmtpPortNo(number); break;
        case SettingKey::CompressionFileFormat: SetCompressionFileFormat(static_cast<ArchiveFormat>(number)); break;
        case SettingKey::CompressionRatio: SetCompressionRatio(number); break;
        case SettingKey::CompressionTempWorkingDirectory: SetCompressionTempWorkingDirectory(text); break;
        // The qualification is required: inside the class, LineTerminator finds the getter, which
        // hides the enum of that name.
        case SettingKey::LineTerminator: SetLineTerminator(static_cast<qtxfs::LineTerminator>(number)); break;
        case SettingKey::WindowAlwaysOnTop: SetWindowAlwaysOnTop(flag); break;
        case SettingKey::SmtpSecurity: SetSmtpSecurity(static_cast<qtxfs::SmtpSecurity>(number)); break;
        case SettingKey::SmtpAuthType: SetSmtpAuthType(static_cast<qtxfs::SmtpAuthType>(number)); break;
        case SettingKey::SmtpLoginId: SetSmtpLoginId(text); break;
        case SettingKey::SmtpLoginPassword: SetSmtpPassword(text, true); break;
        case SettingKey::SmtpTlsCaFile: SetSmtpTlsCaFile(text); break;
        case SettingKey::SmtpTlsFingerprint: SetSmtpTlsFingerprint(text); break;
        case SettingKey::FtpProtocol: SetFtpProtocol(static_cast<qtxfs::FtpProtocol>(number)); break;
        case SettingKey::FtpTlsCaFile: SetFtpTlsCaFile(text); break;
        case SettingKey::FtpTlsPinnedKey: SetFtpTlsPinnedKey(text); break;
        case SettingKey::FtpSshHostKey: SetFtpSshHostKey(text); break;
        case SettingKey::FtpSshKeyFile: SetFtpSshKeyFile(text); break;
        case SettingKey::SmtpAllowPlainAuth: SetSmtpAllowPlainAuth(flag); break;
        case SettingKey::FtpSshKeyPassphrase: SetFtpSshKeyPassphrase(text, true); break;
        case SettingKey::DeliveryRetries: SetDeliveryRetries(number); break;
        case SettingKey::EmailSubjectNumbering: SetEmailSubjectNumbering(flag); break;
        case SettingKey::DeliveryQueue: SetDeliveryQueue(number); break;
        case SettingKey::RecoveryPercent: SetRecoveryPercent(number); break;
        case SettingKey::SplitSize: SetSplitSize(number); break;
        case SettingKey::SplitUnit: SetSplitUnit(number); break;
        case SettingKey::SplitOpenOutput:
        case SettingKey::SplitCompress:
        case SettingKey::SplitDigestInput:
        case SettingKey::SplitDigestSubFiles:
        case SettingKey::SplitWriteDigestFile:
        case SettingKey::SplitEmail:
        case SettingKey::SplitFtp: SetSplitFlag(key, flag); break;
        case SettingKey::WindowWidth: SetWindowWidth(number); break;
        case SettingKey::WindowHeight: SetWindowHeight(number); break;
        case SettingKey::WindowPage: SetWindowPage(number); break;
    }
    return {};
}

}  // namespace qtxfs
