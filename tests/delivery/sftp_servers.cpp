#include "tests/delivery/sftp_servers.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/delivery/delivery_servers.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

std::string Q(const std::filesystem::path& path) { return ShellQuote(path.string()); }

std::filesystem::path HostKeyPath(const std::filesystem::path& dir, const std::string& type) {
    return dir / ("ssh_host_" + type + "_key");
}

}  // namespace

bool MakeSshKey(const std::filesystem::path& path, const std::string& type, const std::string& format,
                const std::string& passphrase) {
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + ".pub");
    std::string command = "ssh-keygen -q -t " + type + " -N " + ShellQuote(passphrase) + " -C qtxfs-test -f " + Q(path);
    if (!format.empty()) command += " -m " + format;
    return RunCommand(command).exitCode == 0;
}

bool OpenSshServer::Start(const std::vector<std::string>& hostKeyTypes, bool passwords) {
    const std::filesystem::path& dir = dir_;
    const bool root = ::geteuid() == 0;
    const passwd* account = root ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
    if (account == nullptr) return false;
    user_ = account->pw_name;
    std::filesystem::create_directories(LoginDir());
    const auto authorized = dir / "authorized_keys";
    if (!std::filesystem::exists(authorized)) WriteFile(authorized, "");
    std::string hostKeys;
    for (const std::string& type : hostKeyTypes) {
        const auto key = HostKeyPath(dir, type);
        if (!std::filesystem::exists(key) && !MakeSshKey(key, type)) return false;
        if (root && ::chown(key.c_str(), account->pw_uid, account->pw_gid) != 0) return false;
        hostKeys += "HostKey " + key.string() + "\n";
    }
    if (root) {
        // The unprivileged daemon must read its files and write the uploads.
        std::filesystem::permissions(dir, std::filesystem::perms(0755));
        std::filesystem::permissions(authorized, std::filesystem::perms(0644));
        if (::chown(LoginDir().c_str(), account->pw_uid, account->pw_gid) != 0) return false;
    }
    const auto config = dir / "sshd_config";
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = UnusedPort();
        WriteFile(config, "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\n" + hostKeys +
                              "PidFile none\nUsePAM yes\nPrintMotd no\nPasswordAuthentication " +
                              (passwords ? "yes" : "no") +
                              "\nKbdInteractiveAuthentication no\nPubkeyAuthentication yes\nAuthorizedKeysFile " +
                              authorized.string() + "\nStrictModes no\nAllowUsers " + user_ +
                              "\nSubsystem sftp internal-sftp -d " + LoginDir().string() + "\n");
        std::vector<std::string> argv{"/usr/sbin/sshd", "-D", "-e", "-f", config.string()};
        if (root)
            argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        if (process_.StartListening(argv, port)) return true;
    }
    return false;
}

void OpenSshServer::Authorize(const std::filesystem::path& publicKey) {
    const auto authorized = dir_ / "authorized_keys";
    WriteFile(authorized, ReadFile(authorized) + ReadFile(publicKey));
    // sshd reads it as the daemon's user.
    std::filesystem::permissions(authorized, std::filesystem::perms(0644));
}

std::string OpenSshServer::HostKeyFingerprint(const std::string& type) const {
    const auto listed = RunCommand("ssh-keygen -lf " + Q(HostKeyPath(dir_, type).string() + ".pub"));
    const auto start = listed.out.find("SHA256:");
    if (start == std::string::npos) return {};
    return listed.out.substr(start, listed.out.find(' ', start) - start);
}

std::string OpenSshServer::KnownHostsLine(const std::string& type) const {
    std::string key = ReadFile(HostKeyPath(dir_, type).string() + ".pub");
    // "type base64 comment": the comment is not part of a known_hosts line.
    key = key.substr(0, key.find(' ', key.find(' ') + 1));
    return "[127.0.0.1]:" + std::to_string(Port()) + " " + key + "\n";
}

SshAgent::~SshAgent() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (hadPrevious_)
        ::setenv("SSH_AUTH_SOCK", previous_.c_str(), 1);
    else
        ::unsetenv("SSH_AUTH_SOCK");
}

bool SshAgent::Start(const std::filesystem::path& dir) {
    socket_ = dir / "agent.sock";
    if (const char* previous = ::getenv("SSH_AUTH_SOCK")) {
        previous_ = previous;
        hadPrevious_ = true;
    }
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // -D keeps it in the foreground, as this process's child, so the destructor ends it.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
        ::execl("/usr/bin/ssh-agent", "ssh-agent", "-D", "-a", socket_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    for (int i = 0; i < 200 && !std::filesystem::exists(socket_); ++i) ::usleep(50 * 1000);
    if (!std::filesystem::exists(socket_)) return false;
    ::setenv("SSH_AUTH_SOCK", socket_.c_str(), 1);
    return true;
}

bool SshAgent::Add(const std::filesystem::path& privateKey) {
    return RunCommand("SSH_AUTH_SOCK=" + Q(socket_) + " ssh-add -q " + Q(privateKey) + " 2>&1").exitCode == 0;
}

}  // namespace qtxfs::test
