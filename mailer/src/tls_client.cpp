#include "tls_client.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <optional>

#include "library_state.h"
#include "postlark.h"

namespace postlark {
namespace {

struct SslCtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};

// An address literal is checked against the certificate's IP entries, never as a name; an IPv6
// zone ("fe80::1%eth0") says only where to send and is not part of the address.
std::optional<std::string> IpAddressText(const std::string& host) {
    in_addr v4;
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return host;
    const std::string address = host.substr(0, host.find('%'));
    in6_addr v6;
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) return address;
    return std::nullopt;
}

std::string Sha256Fingerprint(X509* cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &length) != 1) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string digits;
    for (unsigned int i = 0; i < length; ++i) {
        digits += kHex[digest[i] >> 4];
        digits += kHex[digest[i] & 15];
    }
    return digits;
}

}  // namespace

std::string TlsErrorReasons() {
    std::string reasons;
    while (const unsigned long error = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(error, text, sizeof text);
        if (!reasons.empty()) reasons += "; ";
        reasons += text;
    }
    return reasons;
}

SslHandle NewTlsClient(int fd, const TransportSecurity& security, const std::string& host) {
    ERR_clear_error();
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) {
        RecordError(PLK_E_TLS_HANDSHAKE, TlsErrorReasons());
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    // Verification runs during the handshake but does not abort it: the certificate is judged
    // afterwards, so that a refusal can name the reason and the fingerprint.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_default_verify_paths(ctx.get());
    if (!security.caFile.empty() && SSL_CTX_load_verify_locations(ctx.get(), security.caFile.c_str(), nullptr) != 1) {
        RecordError(PLK_E_BAD_TLS_SETTING, "CA file " + security.caFile + ": " + TlsErrorReasons());
        return nullptr;
    }
    SslHandle ssl(SSL_new(ctx.get()));
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1) {
        RecordError(PLK_E_TLS_HANDSHAKE, TlsErrorReasons());
        return nullptr;
    }
    SSL_set_mode(ssl.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
    bool named;
    if (const auto address = IpAddressText(host)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(param, address->c_str()) == 1;  // no SNI for addresses
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = SSL_set1_host(ssl.get(), host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl.get(), host.c_str()) == 1;
    }
    if (!named) {
        RecordError(PLK_E_TLS_HANDSHAKE, "cannot use the server name " + host + ": " + TlsErrorReasons());
        return nullptr;
    }
    return ssl;
}

int CheckServerCertificate(SSL* ssl, const TransportSecurity& security) {
    std::unique_ptr<X509, X509Free> cert(SSL_get1_peer_certificate(ssl));
    if (!cert) return RecordError(PLK_E_CERTIFICATE, "the server sent no certificate");
    const std::string fingerprint = Sha256Fingerprint(cert.get());
    const std::string shown = "; SHA-256 fingerprint " + FormatFingerprint(fingerprint);
    if (!security.fingerprint.empty()) {
        if (fingerprint == security.fingerprint) return 0;
        return RecordError(PLK_E_CERTIFICATE, "the certificate is not the pinned one" + shown);
    }
    const long result = SSL_get_verify_result(ssl);
    if (result == X509_V_OK) return 0;
    return RecordError(PLK_E_CERTIFICATE, X509_verify_cert_error_string(result) + shown);
}

}  // namespace postlark
