#include "tests/delivery/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "tests/support/test_support.h"

namespace qtxfs::test {

namespace {

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool ServerProcess::Spawn(const std::vector<std::string>& argv, int stdoutFd, bool ownGroup) {
    Stop();
    ownGroup_ = ownGroup;
    char logTemplate[] = "/tmp/qtxfs-server-log-XXXXXX";
    const int logFd = ::mkstemp(logTemplate);
    if (logFd < 0) return false;
    errorLog_ = logTemplate;
    pid_ = ::fork();
    if (pid_ == 0) {
        if (ownGroup) ::setpgid(0, 0);
        ::dup2(stdoutFd >= 0 ? stdoutFd : logFd, 1);
        ::dup2(logFd, 2);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(logFd);
    return pid_ > 0;
}

bool ServerProcess::StartListening(const std::vector<std::string>& argv, int port) {
    if (!Spawn(argv, -1, true)) return false;
    // Bounded wait: 200 tries, 100 ms apart.
    for (int i = 0; i < 200; ++i) {
        if (Accepts(port)) {
            port_ = port;
            return true;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        ::usleep(100000);
    }
    Stop();
    return false;
}

bool ServerProcess::Start(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    const bool spawned = Spawn(argv, out[1], false);
    ::close(out[1]);
    if (!spawned) {
        ::close(out[0]);
        return false;
    }
    std::string line;
    // Bounded wait against a hang: 600 polls of 100 ms.
    for (int i = 0; i < 600 && line.find('\n') == std::string::npos; ++i) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[64];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
        Stop();
        return false;
    }
    return true;
}

void ServerProcess::Stop() {
    if (pid_ > 0) {
        // The whole group: a session a daemon forked would outlive it otherwise.
        const pid_t target = ownGroup_ ? -pid_ : pid_;
        ::kill(target, SIGTERM);
        int status = 0;
        // Bounded: 100 checks of 50 ms, then a hard kill.
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                ended = true;
            else
                ::usleep(50000);
        }
        if (!ended) {
            ::kill(target, SIGKILL);
            ::waitpid(pid_, &status, 0);
        } else if (ownGroup_) {
            ::kill(target, SIGKILL);  // sessions that ignored the TERM
        }
        pid_ = -1;
    }
    port_ = 0;
}

std::string ServerProcess::ErrorOutput() const { return errorLog_.empty() ? std::string() : ReadFile(errorLog_); }

std::vector<std::string> PythonServer(const std::string& script, std::vector<std::string> args) {
    std::vector<std::string> argv{"/usr/bin/python3", std::string(QTXFS_SOURCE_DIR) + "/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace qtxfs::test
