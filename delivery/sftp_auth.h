#pragma once
// Logs an SSH session in: with the key in FTP_SSH_KEY_FILE when one is set, else with the keys
// ssh-agent holds (when SSH_AUTH_SOCK names one), then with the password (as a password or as
// the answer to keyboard-interactive prompts) when one is set. RSA keys sign with SHA-2
// (rsa-sha2-256/512) where the server says it takes them, as current OpenSSH servers require.
#include <string>

#include <libssh/libssh.h>

namespace qtxfs {

enum class SshAuthFailure {
    None,
    KeyFileMissing,
    KeyFileUnreadable,
    KeyFileNotAKey,
    PassphraseNeeded,
    PassphraseWrong,
    KeyRefused,       // the server did not accept the key file's key (nor the password, if any)
    AgentRefused,     // the server accepted none of the agent's keys, and there was no password
    PasswordRefused,  // the server refused the password
    NothingToTry,     // no key file, no agent key and no password
    Error,            // the connection failed while logging in
};

struct SshCredentials {
    std::string user;
    std::string password;    // may be empty
    std::string keyFile;     // may be empty: then ssh-agent is asked
    std::string passphrase;  // for the key file; may be empty
};

struct SshAuthResult {
    SshAuthFailure failure = SshAuthFailure::None;
    std::string text;  // what the user can act on; never holds a password or passphrase
    bool Refused() const {
        return failure == SshAuthFailure::KeyRefused || failure == SshAuthFailure::AgentRefused ||
               failure == SshAuthFailure::PasswordRefused || failure == SshAuthFailure::NothingToTry;
    }
};

SshAuthResult AuthenticateSsh(ssh_session session, const SshCredentials& credentials);

}  // namespace qtxfs
