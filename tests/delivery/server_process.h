#pragma once
// A test server run as a child process. The child prints its port on the first line of its
// standard output once it listens; Stop (or the destructor) ends it and waits for it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace qtxfs::test {

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Runs the program with the arguments and waits (at most about 20 s) for the port line.
    bool Start(const std::vector<std::string>& argv);
    // Runs a daemon that stays in the foreground and listens on a port it was told, and waits
    // (at most about 20 s) until that port takes connections or the daemon has ended. The
    // daemon gets a process group of its own, so Stop also ends the sessions it forked.
    bool StartListening(const std::vector<std::string>& argv, int port);
    void Stop();
    int Port() const { return port_; }
    // The child's standard error so far, for failure messages.
    std::string ErrorOutput() const;

private:
    bool Spawn(const std::vector<std::string>& argv, int stdoutFd, bool ownGroup);

    pid_t pid_ = -1;
    bool ownGroup_ = false;
    int port_ = 0;
    std::string errorLog_;
};

// /usr/bin/python3 running a server script; `script` is relative to the source tree.
std::vector<std::string> PythonServer(const std::string& script, std::vector<std::string> args);

}  // namespace qtxfs::test
