#pragma once
// The TCP connection under an SFTP session. Connecting gives up after the time limit or on a
// cancel; while the session works on it, a watcher shuts the socket down the moment the run is
// cancelled, so a wait on a silent server ends at once instead of at the time limit.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qtxfs {

class RunControl;

class SftpSocket {
public:
    SftpSocket() = default;
    ~SftpSocket();
    SftpSocket(const SftpSocket&) = delete;
    SftpSocket& operator=(const SftpSocket&) = delete;

    // server is a host name in ASCII or an IP address. False with Error() set.
    bool Connect(const std::string& server, int port, int timeLimitSeconds, RunControl* control);
    int Fd() const { return fd_; }
    // The session now owns the descriptor and closes it; the watcher keeps using it until Stop.
    void HandOver() { owned_ = false; }
    // Starts watching for a cancel; stopped by Stop or the destructor.
    void Watch(RunControl* control);
    void Stop();
    bool Cancelled() const;
    bool TimedOut() const { return timedOut_; }
    const std::string& Error() const { return error_; }

private:
    bool ConnectTo(const void* address, unsigned length, int family, int timeLimitSeconds, RunControl* control);

    int fd_ = -1;
    bool owned_ = true;
    bool timedOut_ = false;
    std::string error_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool cancelled_ = false;
    std::thread watcher_;
};

}  // namespace qtxfs
