#include "host_domain.h"

#include <netdb.h>
#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace postlark {
namespace {

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

uint64_t RandomBits() {
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) == static_cast<ssize_t>(sizeof bits)) return bits;
    // Without the kernel's generator the clock still keeps two messages of one process apart.
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<uint64_t>(::getpid()) << 40);
}

}  // namespace

bool IsValidDomain(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find('.', start), text.size());
        const std::string_view label = text.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (const char c : label) {
            if (!IsLetterOrDigit(c) && c != '-') return false;
        }
        if (end == text.size()) return true;
        start = end + 1;
    }
}

std::string LocalHostDomain() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !IsValidDomain(host)) return "localhost";
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    std::string domain = host;
    if (::getaddrinfo(host, nullptr, &hints, &found) == 0 && found && found->ai_canonname &&
        IsValidDomain(found->ai_canonname)) {
        domain = found->ai_canonname;
    }
    if (found) ::freeaddrinfo(found);
    return domain;
}

std::string MakeMessageId(std::time_t now, std::string_view domain) {
    char left[64];
    std::snprintf(left, sizeof left, "%lld.%016llx", static_cast<long long>(now),
                  static_cast<unsigned long long>(RandomBits()));
    return "<" + std::string(left) + "@" + (IsValidDomain(domain) ? std::string(domain) : LocalHostDomain()) + ">";
}

}  // namespace postlark
