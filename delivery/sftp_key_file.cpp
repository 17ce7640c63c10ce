#include "delivery/sftp_key_file.h"

#include <errno.h>
#include <string.h>

#include <filesystem>

#include "config/base64.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

void Wipe(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

constexpr std::string_view kOpenSshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpenSshMagic{"openssh-key-v1\0", 15};

// The cipher name that follows the magic in an OpenSSH key: "none" for a key without passphrase.
SshKeyText ClassifyOpenSshKey(std::string_view text) {
    const auto begin = text.find(kOpenSshBegin);
    const auto end = text.find(kOpenSshEnd, begin);
    if (end == std::string_view::npos) return SshKeyText::NotAKey;
    const auto body = text.substr(begin + kOpenSshBegin.size(), end - begin - kOpenSshBegin.size());
    std::string blob = Base64Decode(body);
    SshKeyText result = SshKeyText::NotAKey;
    if (blob.size() >= kOpenSshMagic.size() + 4 &&
        std::string_view(blob).substr(0, kOpenSshMagic.size()) == kOpenSshMagic) {
        const auto* length = reinterpret_cast<const unsigned char*>(blob.data() + kOpenSshMagic.size());
        const std::size_t size = (std::size_t{length[0]} << 24) | (std::size_t{length[1]} << 16) |
                                 (std::size_t{length[2]} << 8) | std::size_t{length[3]};
        const std::size_t start = kOpenSshMagic.size() + 4;
        if (size <= blob.size() - start)
            result = std::string_view(blob).substr(start, size) == "none" ? SshKeyText::Plain : SshKeyText::Locked;
    }
    Wipe(blob);
    return result;
}

}  // namespace

SshKeyText ClassifySshKeyText(std::string_view text) {
    if (text.find(kOpenSshBegin) != std::string_view::npos) return ClassifyOpenSshKey(text);
    const auto begin = text.find("-----BEGIN ");
    if (begin == std::string_view::npos) return SshKeyText::NotAKey;
    const auto labelEnd = text.find("-----", begin + 11);
    if (labelEnd == std::string_view::npos) return SshKeyText::NotAKey;
    const std::string_view label = text.substr(begin + 11, labelEnd - begin - 11);
    if (label.size() < 11 || label.substr(label.size() - 11) != "PRIVATE KEY") return SshKeyText::NotAKey;
    if (label == "ENCRYPTED PRIVATE KEY") return SshKeyText::Locked;
    // PKCS#1 and SEC 1 keys protected the traditional way carry their cipher in headers.
    const std::string_view header = text.substr(labelEnd, 200);
    return header.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos ? SshKeyText::Locked : SshKeyText::Plain;
}

SshPrivateKey::~SshPrivateKey() {
    if (key_) ssh_key_free(key_);
}

bool SshPrivateKey::Fail(SshKeyFileProblem problem, std::string text) {
    problem_ = problem;
    error_ = std::move(text);
    return false;
}

bool SshPrivateKey::Load(const std::string& path, const std::string& passphrase) {
    if (key_) {
        ssh_key_free(key_);
        key_ = nullptr;
    }
    problem_ = SshKeyFileProblem::None;
    error_.clear();
    const std::string named = "The SSH key file \"" + path + "\" (FTP_SSH_KEY_FILE)";
    std::error_code status;
    const std::filesystem::path fsPath = ToFsPath(FromUtf8(path));
    // A path that cannot be looked at (a folder on the way not searchable) is left to the open
    // below, which says why.
    if (!std::filesystem::exists(fsPath, status) && !status)
        return Fail(SshKeyFileProblem::Missing, named + " does not exist.");
    File file;
    if (!file.Open(fsPath, File::Mode::Read))
        return Fail(SshKeyFileProblem::Unreadable,
                    named + " cannot be read: " + ToUtf8(SystemErrorText(file.LastError())));
    // Key files are a few kilobytes; anything past this is not one.
    constexpr std::size_t kLargestKeyFile = 1 << 20;
    std::string text(kLargestKeyFile + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const std::int64_t n = file.ReadAt(text.data() + got, text.size() - got, got);
        if (n < 0) {
            Wipe(text);
            return Fail(SshKeyFileProblem::Unreadable,
                        named + " cannot be read: " + ToUtf8(SystemErrorText(file.LastError())));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    file.Close();
    text.resize(got);
    const SshKeyText kind = got > kLargestKeyFile ? SshKeyText::NotAKey : ClassifySshKeyText(text);
    if (kind == SshKeyText::NotAKey) {
        Wipe(text);
        return Fail(SshKeyFileProblem::NotAKey,
                    named + " holds no private key in OpenSSH or PEM format (a \".pub\" file is the public half).");
    }
    if (kind == SshKeyText::Locked && passphrase.empty()) {
        Wipe(text);
        return Fail(SshKeyFileProblem::PassphraseNeeded,
                    named + " is protected by a passphrase; set FTP_SSH_KEY_PASSPHRASE.");
    }
    // An empty passphrase is passed as none, so libssh never prompts on a terminal.
    const int rc = ssh_pki_import_privkey_base64(text.c_str(), passphrase.empty() ? nullptr : passphrase.c_str(),
                                                 nullptr, nullptr, &key_);
    Wipe(text);
    if (rc == SSH_OK && key_) return true;
    key_ = nullptr;
    if (kind == SshKeyText::Locked)
        return Fail(SshKeyFileProblem::PassphraseWrong,
                    named + " could not be unlocked: the passphrase in FTP_SSH_KEY_PASSPHRASE is not its passphrase.");
    return Fail(SshKeyFileProblem::NotAKey,
                named + " holds a private key of a kind or format this program cannot use.");
}

}  // namespace qtxfs
