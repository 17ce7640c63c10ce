#pragma once
// Reads the private key an SFTP login signs with (FTP_SSH_KEY_FILE), in OpenSSH's own format or
// in PEM (PKCS#1, SEC 1 or PKCS#8), unlocked with the key's passphrase when it has one. Each way
// a key can fail to load has its own outcome, so the user learns which of path, permissions,
// passphrase or file to fix. The file's bytes are wiped once the key is read.
#include <string>
#include <string_view>

#include <libssh/libssh.h>

namespace qtxfs {

enum class SshKeyFileProblem {
    None,
    Missing,           // no file at the path
    Unreadable,        // the file cannot be opened or read
    NotAKey,           // the file holds no private key this program can read
    PassphraseNeeded,  // the key is locked and no passphrase was given
    PassphraseWrong,   // the passphrase given does not unlock the key
};

// A key loaded from the file; freed with the object.
class SshPrivateKey {
public:
    SshPrivateKey() = default;
    ~SshPrivateKey();
    SshPrivateKey(const SshPrivateKey&) = delete;
    SshPrivateKey& operator=(const SshPrivateKey&) = delete;

    // passphrase may be empty. On failure Problem() says why and Error() says it in words.
    bool Load(const std::string& path, const std::string& passphrase);
    ssh_key Key() const { return key_; }
    SshKeyFileProblem Problem() const { return problem_; }
    const std::string& Error() const { return error_; }

private:
    bool Fail(SshKeyFileProblem problem, std::string text);

    ssh_key key_ = nullptr;
    SshKeyFileProblem problem_ = SshKeyFileProblem::None;
    std::string error_;
};

// Whether a private key file's text says it is locked with a passphrase: an OpenSSH key whose
// cipher is not "none", a PKCS#8 "ENCRYPTED PRIVATE KEY", or a PEM key with an encryption header.
enum class SshKeyText { NotAKey, Plain, Locked };
SshKeyText ClassifySshKeyText(std::string_view text);

}  // namespace qtxfs
