#pragma once
// Runs tests/support/ftp_server.py under Debian's python3 for the length of a test.
#include <sys/types.h>

#include <string>

namespace qtxfs::ui::test {

class FtpTestServer {
public:
    FtpTestServer() = default;
    ~FtpTestServer() { Stop(); }
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Starts the server and waits (at most 20 s) for the port it listens on.
    bool Start(const std::string& home, const std::string& user, const std::string& password);
    void Stop();
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace qtxfs::ui::test
