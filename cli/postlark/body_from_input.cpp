#include "body_from_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace postlark_cli {
namespace {

// The path the signal handler removes: a fixed buffer, since the handler may not allocate.
char gPendingPath[4096];

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

BodyFromInput::~BodyFromInput() {
    if (path_.empty()) return;
    gPendingPath[0] = '\0';
    ::unlink(path_.c_str());
}

void BodyFromInput::RemoveNow() {
    if (gPendingPath[0] != '\0') ::unlink(gPendingPath);
}

bool BodyFromInput::Take(std::string& errorText) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/postlark-body-XXXXXX";
    if (pattern.size() >= sizeof gPendingPath) {
        errorText = "the folder in TMPDIR has too long a name";
        return false;
    }
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());  // mode 0600
    if (fd < 0) {
        errorText = Reason(("cannot make a file in " + pattern.substr(0, pattern.rfind('/'))).c_str());
        return false;
    }
    path_ = name.data();
    std::memcpy(gPendingPath, path_.c_str(), path_.size() + 1);
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            errorText = Reason("cannot read standard input");
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!WriteAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
            errorText = Reason(("cannot write " + path_).c_str());
            ok = false;
            break;
        }
    }
    if (::close(fd) != 0 && ok) {
        errorText = Reason(("cannot write " + path_).c_str());
        ok = false;
    }
    return ok;
}

}  // namespace postlark_cli
