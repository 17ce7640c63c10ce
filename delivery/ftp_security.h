#pragma once
// How the FTP channel reaches its server: which protocol, and what it trusts. Every choice but
// plain FTP encrypts the login and the data and refuses a server it cannot verify.
#include <string>
#include <string_view>

#include "config/setting_choices.h"

namespace qtxfs {

// The port a protocol's servers usually listen on.
int UsualFtpPort(FtpProtocol protocol);

// "SHA256:<43 Base64 characters>" as ssh-keygen -l prints it; the prefix and a trailing "="
// may be left out.
bool IsSshHostKeyFingerprint(std::string_view text);
// "sha256//<44 Base64 characters>", several joined by ";", as libcurl pins public keys.
bool IsPinnedPublicKey(std::string_view text);

struct FtpSecurity {
    FtpProtocol protocol = FtpProtocol::Ftp;
    // TLS: a file of CA certificates trusted in place of the system's store (UTF-8 path).
    std::string caFile;
    // TLS: the server's public key in libcurl's form, "sha256//<base64>" (several joined by ";").
    // The key alone then vouches for the server, so a self-signed certificate passes.
    std::string pinnedKey;
    // SFTP: the host key's fingerprint as OpenSSH prints it, "SHA256:<base64>". Empty: not known
    // yet, and the connection is refused with the server's fingerprint in the error text.
    std::string sshHostKey;
    // SFTP: a private key file (UTF-8 path) for logging in besides or instead of the password.
    std::string sshKeyFile;
};

}  // namespace qtxfs
