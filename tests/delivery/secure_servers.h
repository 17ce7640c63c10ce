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

// How an FTP server protects the session: not at all, TLS after AUTH TLS, or TLS from the start.
enum class FtpTls { None, Explicit, Implicit };

// vsftpd with anonymous uploads into <root>/in; with TLS it refuses any login or data in clear.
// The anonymous login folder is the root, which vsftpd insists anonymous users may not write to.
// With TLS the data connections must resume the control connection's session, as a stock
// vsftpd wants.
class VsftpdServer {
public:
    using Tls = FtpTls;
    bool Start(const std::filesystem::path& dir, Tls tls, const TestCertificates* certificates);
    int Port() const { return process_.Port(); }
    std::filesystem::path Root() const { return root_; }
    std::filesystem::path UploadDir() const { return root_ / "in"; }
    // The FTP commands the server received (with TLS off).
    std::string ProtocolLog() const;
    std::string ErrorOutput() const { return process_.ErrorOutput(); }

private:
    std::filesystem::path root_, log_;
    ServerProcess process_;
};

// ftp-srv from the npm registry (installed by scripts/install-deps), the second FTP server
// implementation: one user whose login folder is /home under Root(), so a relative and an
// absolute remote path land in different places.
class FtpSrvServer {
public:
    // tls13Only: the server refuses any TLS version before 1.3.
    bool Start(const std::filesystem::path& dir, FtpTls tls, const TestCertificates* certificates,
               bool tls13Only = false);
    int Port() const { return process_.Port(); }
    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }
    std::filesystem::path Root() const { return root_; }
    std::filesystem::path LoginFolder() const { return root_ / "home"; }
    std::string ErrorOutput() const { return startError_ + process_.ErrorOutput(); }

private:
    std::filesystem::path root_;
    std::string startError_;
    std::string user_ = "uploader";
    std::string password_ = "p\xc3\xa4ss word";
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
