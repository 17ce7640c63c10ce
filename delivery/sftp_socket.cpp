#include "delivery/sftp_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/run_control.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

constexpr int kSliceMilliseconds = 100;

struct AddressList {
    addrinfo* first = nullptr;
    ~AddressList() {
        if (first) freeaddrinfo(first);
    }
};

}  // namespace

SftpSocket::~SftpSocket() {
    Stop();
    if (fd_ >= 0 && owned_) ::close(fd_);
}

bool SftpSocket::Connect(const std::string& server, int port, int timeLimitSeconds, RunControl* control) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    AddressList addresses;
    const int rc = ::getaddrinfo(server.c_str(), std::to_string(port).c_str(), &hints, &addresses.first);
    if (rc != 0) {
        error_ = "Could not resolve the SFTP server name \"" + server + "\": " + ::gai_strerror(rc);
        return false;
    }
    for (const addrinfo* a = addresses.first; a; a = a->ai_next) {
        if (ConnectTo(a->ai_addr, a->ai_addrlen, a->ai_family, timeLimitSeconds, control)) {
            error_.clear();
            return true;
        }
        if (timedOut_ || (control && control->IsCancelled())) break;
    }
    if (error_.empty()) error_ = "Could not connect to the SFTP server " + server + ".";
    return false;
}

bool SftpSocket::ConnectTo(const void* address, unsigned length, int family, int timeLimitSeconds,
                           RunControl* control) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error_ = "Could not open a socket: " + ToUtf8(SystemErrorText(errno));
        return false;
    }
    int rc = ::connect(fd, static_cast<const sockaddr*>(address), length);
    if (rc != 0 && errno == EINPROGRESS) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
        pollfd p{fd, POLLOUT, 0};
        rc = -1;
        while (!(control && control->IsCancelled())) {
            if (std::chrono::steady_clock::now() >= deadline) {
                timedOut_ = true;
                error_ = "The SFTP server did not answer for " + std::to_string(timeLimitSeconds) +
                         " seconds; the transfer was stopped.";
                break;
            }
            const int ready = ::poll(&p, 1, kSliceMilliseconds);
            if (ready < 0 && errno != EINTR) break;
            if (ready > 0) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                errno = error;
                rc = error == 0 ? 0 : -1;
                break;
            }
        }
    }
    if (rc != 0) {
        if (!timedOut_ && errno != 0)
            error_ = "Could not connect to the SFTP server: " + ToUtf8(SystemErrorText(errno));
        ::close(fd);
        return false;
    }
    // libssh works on a blocking socket and keeps its own time limits.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Each SFTP write waits for the server's answer: with Nagle's algorithm the tail of every
    // block would wait for the delayed acknowledgement of the block before it.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = fd;
    return true;
}

void SftpSocket::Watch(RunControl* control) {
    if (!control || fd_ < 0 || watcher_.joinable()) return;
    const int fd = fd_;
    watcher_ = std::thread([this, control, fd] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (control->IsCancelled()) {
                cancelled_ = true;
                // Wakes every wait on the socket; the session then fails and is torn down.
                ::shutdown(fd, SHUT_RDWR);
                return;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(kSliceMilliseconds));
        }
    });
}

void SftpSocket::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

bool SftpSocket::Cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

}  // namespace qtxfs
