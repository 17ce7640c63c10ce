#pragma once
// How the FTP channel lets go of a connection. Closing a socket that still holds unread bytes
// makes the system reset the connection, and a reset throws away what the server has received
// but not read yet: over TLS 1.3 the server's session tickets arrive unasked on an upload's
// data connection, so an upload closed at once loses its tail and the server answers 426.
// Ending the sending side first and reading until the server closes too avoids the reset.

namespace qtxfs {

class RunControl;

struct SocketCloseLimits {
    RunControl* control = nullptr;  // a cancel stops the wait; may be null
    int seconds = 0;                // the longest wait for the server to close its side (5 at most)
};

// libcurl's close-socket callback (curl_closesocket_callback, with curl_socket_t an int):
// ends sending, drops what the server still sends until it closes its side or the limits
// end the wait, then closes. `limits` is a SocketCloseLimits.
int CloseSocketGracefully(void* limits, int socket);

}  // namespace qtxfs
