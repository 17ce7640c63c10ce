/*
 * Start() forks a Python server whose standard output is a pipe, and takes the first line it
 * prints as the port. Stop() ends and reaps that child, then resets pid_ so that a second call
 * does nothing. Start() also calls it when no port arrives.
 */
#include "ftp_test_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/test_support.h"

namespace qtxfs::ui::test {

bool FtpTestServer::Start(const std::string& home, const std::string& user, const std::string& password) {
    int out[2];
    if (pipe(out) != 0) return false;
    const std::string script = std::string(QTXFS_SOURCE_DIR) + "/tests/support/ftp_server.py";
    const std::string passwordHex = qtxfs::test::HexText(password);
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl("/usr/bin/python3", "python3", script.c_str(), home.c_str(), user.c_str(), passwordHex.c_str(),
              static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stdio buffers copied from the test process.
        _exit(127);
    }
    // Only with this copy closed can read() see end of file when the child dies early.
    close(out[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // Short waits let the loop recheck its deadline; a bare read() could block past it.
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) Stop();
    return port_ > 0;
}

void FtpTestServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace qtxfs::ui::test
