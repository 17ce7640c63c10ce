#include "delivery/ftp_socket_close.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <type_traits>

#include "platform/run_control.h"

namespace qtxfs {

static_assert(std::is_same_v<curl_socket_t, int>);

int CloseSocketGracefully(void* limits, int socket) {
    const auto* bounds = static_cast<const SocketCloseLimits*>(limits);
    // A server closes its side as soon as it reads the end of the stream; one that does not is
    // not waited for long, whatever the transfer's time limit: a silent server would double it.
    constexpr int kLongestWaitSeconds = 5;
    const int polls = bounds ? std::min(bounds->seconds, kLongestWaitSeconds) * 10 : 0;  // 100 ms each
    if (::shutdown(socket, SHUT_WR) == 0) {
        char sink[4096];
        for (int i = 0; i < polls; ++i) {
            if (bounds->control && bounds->control->IsCancelled()) break;
            pollfd ready{socket, POLLIN, 0};
            const int got = ::poll(&ready, 1, 100);
            if (got < 0) break;
            if (got == 0) continue;
            // The end of the stream, or an error: the server has let go as well.
            if (::recv(socket, sink, sizeof sink, MSG_DONTWAIT) <= 0) break;
        }
    }
    return ::close(socket);
}

}  // namespace qtxfs
