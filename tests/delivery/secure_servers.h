#pragma once
// The servers of the encrypted FTP channels, run from their Debian packages on 127.0.0.1 in the
// foreground with configurations, certificates and keys made in the test's directory.
#include <filesystem>
#include <string>

#include "tests/delivery/server_process.h"

namespace qtxfs::test {

// A throwaway CA and a certificate it signed for 127.0.0.1, made with the openssl command.
struct TestCertificates {
    std::filesystem::path caFile, certificate, privateKey;
    std::string pin;  // "sha256//..." of the certificate's public key
    bool Make(const std::filesystem::path& dir);
};

// vsftpd with anonymous uploads into <root>/in; with TLS it refuses any login or data in clear.
class VsftpdServer {
public:
    enum class Tls { None, Explicit, Implicit };
    bool Start(const std::filesystem::path& dir, Tls tls, const TestCertificates* certificates);
    int Port() const { return process_.Port(); }
    std::filesystem::path UploadDir() const { return root_ / "in"; }
    // The FTP commands the server received (with TLS off).
    std::string ProtocolLog() const;
    std::string ErrorOutput() const { return process_.ErrorOutput(); }

private:
    std::filesystem::path root_, log_;
    ServerProcess process_;
};

// OpenSSH's sshd serving internal-sftp, with its own host key and one authorised user key.
// As root it runs as nobody (what it needs no privileges for), so it changes nothing outside
// the test's directory; the user to log in as is the one it runs as.
class SshServer {
public:
    // As root, dir is opened to the daemon's user (mode 0755), so it must be a directory of its
    // own that everyone can reach, such as a TempDir's path.
    bool Start(const std::filesystem::path& dir);
    int Port() const { return process_.Port(); }
    const std::string& User() const { return user_; }
    std::filesystem::path UserKey() const { return dir_ / "user_key"; }
    std::filesystem::path UploadDir() const { return dir_ / "home" / "in"; }
    // "SHA256:..." as ssh-keygen -l prints it.
    std::string HostKeyFingerprint() const;
    // A fresh host key; the server must be started again to use it.
    bool ReplaceHostKey();
    std::string ErrorOutput() const { return process_.ErrorOutput(); }

private:
    std::filesystem::path dir_;
    std::string user_;
    ServerProcess process_;
};

}  // namespace qtxfs::test
