#pragma once
// OpenSSH as people run it, for the SFTP tests: sshd with a chosen set of host key types, an
// authorized_keys file the test fills, and a login folder of its own; ssh-agent holding the
// keys a test adds. Keys are made at run time with ssh-keygen.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/delivery/server_process.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {

// Makes a key pair at path (and path.pub): type "ed25519", "ecdsa" or "rsa"; format "" for
// OpenSSH's own, or "PEM" / "PKCS8"; passphrase may be empty.
bool MakeSshKey(const std::filesystem::path& path, const std::string& type, const std::string& format = "",
                const std::string& passphrase = "");

class OpenSshServer {
public:
    // Host key types, of "ed25519", "ecdsa", "rsa". With passwords the server asks for one (and,
    // running unprivileged, refuses every one).
    // The server lives in a temporary directory of its own, which the daemon's user can reach.
    bool Start(const std::vector<std::string>& hostKeyTypes, bool passwords = false);
    int Port() const { return process_.Port(); }
    const std::string& User() const { return user_; }
    // The folder a login starts in; relative remote paths start there.
    std::filesystem::path LoginDir() const { return dir_ / "home"; }
    // Lets the public key (a ".pub" file) log in.
    void Authorize(const std::filesystem::path& publicKey);
    std::string HostKeyFingerprint(const std::string& type) const;
    // The known_hosts line for the server's key of this type.
    std::string KnownHostsLine(const std::string& type) const;
    std::string ErrorOutput() const { return process_.ErrorOutput(); }

private:
    TempDir home_;
    std::filesystem::path dir_ = home_.Path();
    std::string user_;
    ServerProcess process_;
};

// ssh-agent on a socket in the test's directory; SSH_AUTH_SOCK points at it while it lives.
class SshAgent {
public:
    SshAgent() = default;
    ~SshAgent();
    SshAgent(const SshAgent&) = delete;
    SshAgent& operator=(const SshAgent&) = delete;
    bool Start(const std::filesystem::path& dir);
    bool Add(const std::filesystem::path& privateKey);

private:
    std::filesystem::path socket_;
    pid_t pid_ = -1;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace qtxfs::test
