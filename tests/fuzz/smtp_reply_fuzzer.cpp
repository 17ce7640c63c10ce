// Any bytes as what an SMTP server sends, read reply after reply as a session would. Each read
// ends in a code or a recorded failure; a reply's text stays within its capacity and a code is
// only given for a reply whose text starts with a digit.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "smtp_reply.h"
#include "socket_layer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// More than a socket pair's buffer could take without a reader.
constexpr std::size_t kLargestInput = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace postlark;
    if (size > kLargestInput) return 0;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        std::perror("socketpair");
        std::abort();
    }
    for (std::size_t sent = 0; sent < size;) {
        const ssize_t n = ::write(ends[1], data + sent, size - sent);
        if (n <= 0) {
            std::perror("write");
            std::abort();
        }
        sent += static_cast<std::size_t>(n);
    }
    ::close(ends[1]);  // the server has said everything: the reader sees the end after it

    LineReader reader{Connection(Socket(ends[0]))};
    for (;;) {
        std::string text;
        const int code = ReadReply(reader, text, kSessionReplyCapacity);
        FUZZ_CHECK(text.size() < kSessionReplyCapacity);
        if (code < 0) break;
        FUZZ_CHECK(!text.empty() && text[0] >= '0' && text[0] <= '9');
    }
    return 0;
}
