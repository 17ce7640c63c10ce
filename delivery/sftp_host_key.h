#pragma once
// Decides whether the SSH server reached is the one meant, from its host key: against the
// fingerprint stored in FTP_SSH_HOST_KEY, or, when none is stored, against OpenSSH's
// known_hosts files (hashed entries included). An unknown key is never trusted on its own.
#include <string>

#include <libssh/libssh.h>

namespace qtxfs {

enum class SshHostKeyVerdict {
    Trusted,
    Unknown,    // nothing stored names this server
    OtherType,  // known_hosts knows keys of other types for it, not this one
    Mismatch,   // the key does not match the stored fingerprint (the server may have others)
    Changed,    // known_hosts holds another key of this very type for the server
    Error,      // the key or the known_hosts files could not be read
};

struct SshHostKey {
    std::string type;         // "ED25519", "ECDSA", "RSA" (as ssh-keygen -l names it)
    std::string algorithms;   // the host key algorithms of that type, for asking for it again
    std::string fingerprint;  // "SHA256:..."
};

// The key the connected session's server offered; false when it cannot be had.
bool ServerHostKey(ssh_session session, SshHostKey& key);

// "SHA256:..." as stored or as ssh-keygen prints it without the prefix, compared with a key.
bool FingerprintMatches(const std::string& stored, const std::string& fingerprint);

// Checks the session's server key against known_hosts (the session's known_hosts options name
// the files).
SshHostKeyVerdict CheckKnownHosts(ssh_session session);

// The host key algorithms of each key type, strongest type first.
const char* const* HostKeyAlgorithmGroups();

}  // namespace qtxfs
