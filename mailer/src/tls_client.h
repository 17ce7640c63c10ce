#pragma once
// The TLS side of a connection: a client set up for one server (TLS 1.2 at least, SNI, the
// system's trust store plus an optional CA file, the name or address to match) and the check
// of the server certificate once the handshake is done.
#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "transport_security.h"

namespace postlark {

struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using SslHandle = std::unique_ptr<SSL, SslFree>;

// A client for the host on the socket, or null with -26 (CA file) or -24 recorded.
SslHandle NewTlsClient(int fd, const TransportSecurity& security, const std::string& host);

// 0 when the server certificate is trusted: pinned and matching, or chained to a trusted CA and
// issued for the host. Otherwise -25 recorded with why and the certificate's SHA-256 fingerprint.
int CheckServerCertificate(SSL* ssl, const TransportSecurity& security);

// The TLS library's pending reasons for this thread, joined by "; ", and clears them.
std::string TlsErrorReasons();

}  // namespace postlark
