#include "delivery/sftp_host_key.h"

namespace qtxfs {
namespace {

constexpr const char* kGroups[] = {
    "ssh-ed25519",
    "ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521",
    "rsa-sha2-512,rsa-sha2-256",
    nullptr,
};

struct KeyOwner {
    ssh_key key = nullptr;
    ~KeyOwner() {
        if (key) ssh_key_free(key);
    }
};

}  // namespace

const char* const* HostKeyAlgorithmGroups() { return kGroups; }

bool ServerHostKey(ssh_session session, SshHostKey& out) {
    KeyOwner owner;
    if (ssh_get_server_publickey(session, &owner.key) != SSH_OK || !owner.key) return false;
    switch (ssh_key_type(owner.key)) {
        case SSH_KEYTYPE_ED25519:
            out.type = "ED25519";
            out.algorithms = kGroups[0];
            break;
        case SSH_KEYTYPE_ECDSA_P256:
        case SSH_KEYTYPE_ECDSA_P384:
        case SSH_KEYTYPE_ECDSA_P521:
            out.type = "ECDSA";
            out.algorithms = kGroups[1];
            break;
        case SSH_KEYTYPE_RSA:
            out.type = "RSA";
            out.algorithms = kGroups[2];
            break;
        default: {
            const char* name = ssh_key_type_to_char(ssh_key_type(owner.key));
            out.type = name ? name : "unknown";
            out.algorithms.clear();
        }
    }
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(owner.key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK) return false;
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    if (!text) return false;
    out.fingerprint = text;
    ssh_string_free_char(text);
    return true;
}

bool FingerprintMatches(const std::string& stored, const std::string& fingerprint) {
    constexpr std::string_view kPrefix = "SHA256:";
    std::string_view a = stored, b = fingerprint;
    if (a.substr(0, kPrefix.size()) == kPrefix) a.remove_prefix(kPrefix.size());
    if (b.substr(0, kPrefix.size()) == kPrefix) b.remove_prefix(kPrefix.size());
    while (!a.empty() && a.back() == '=') a.remove_suffix(1);
    while (!b.empty() && b.back() == '=') b.remove_suffix(1);
    return !a.empty() && a == b;
}

SshHostKeyVerdict CheckKnownHosts(ssh_session session) {
    switch (ssh_session_is_known_server(session)) {
        case SSH_KNOWN_HOSTS_OK: return SshHostKeyVerdict::Trusted;
        case SSH_KNOWN_HOSTS_CHANGED: return SshHostKeyVerdict::Changed;
        case SSH_KNOWN_HOSTS_OTHER: return SshHostKeyVerdict::OtherType;
        case SSH_KNOWN_HOSTS_NOT_FOUND:
        case SSH_KNOWN_HOSTS_UNKNOWN: return SshHostKeyVerdict::Unknown;
        case SSH_KNOWN_HOSTS_ERROR: break;
    }
    return SshHostKeyVerdict::Error;
}

}  // namespace qtxfs
