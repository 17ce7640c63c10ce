// Any server name, port, protocol and remote name through the FTP client's URL building, and
// the URL read back by libcurl's own parser, as the transfer will read it. A server name is
// taken only when it ends up as the URL's whole host, never as user, path or query; the URL
// carries no credentials; and the path decodes to the remote name (in UTF-8) behind the
// protocol's root.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "delivery/ftp_client.h"
#include "platform/text_conversion.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using qtxfs::FtpProtocol;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> Part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
    const std::unique_ptr<char, TextDeleter> owned(text);
    return std::string(text);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The host libcurl reads from the server name: the name itself, an IPv6 address (bracketed or
// not) in its shortest form and bracketed, an IPv4 address in any form inet_aton reads ("2",
// "0x7f.1") as its dotted quad.
bool IsServerHost(const std::string& host, const std::string& server) {
    if (host == server || host == "[" + server + "]") return true;
    const bool bracketed = server.size() > 2 && server.front() == '[' && server.back() == ']';
    const std::string bare = bracketed ? server.substr(1, server.size() - 2) : server;
    in6_addr address6{};
    char text[INET6_ADDRSTRLEN] = {};
    if (::inet_pton(AF_INET6, bare.c_str(), &address6) == 1 && ::inet_ntop(AF_INET6, &address6, text, sizeof text))
        return host == "[" + std::string(text) + "]";
    in_addr address{};
    return ::inet_aton(server.c_str(), &address) != 0 && host == ::inet_ntoa(address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qtxfs::FtpClient;
    FuzzedDataProvider input(data, size);
    const auto protocol = static_cast<FtpProtocol>(input.ConsumeIntegralInRange(0, 3));
    const int port = input.ConsumeIntegralInRange(0, 70000);
    const std::string server = input.ConsumeRandomLengthString(300);
    const std::u16string remoteName = qtxfs::FromUtf8(input.ConsumeRemainingBytesAsString());

    const std::string connection = FtpClient::ConnectionUrl(server, port, protocol);
    const std::string upload = FtpClient::UploadUrl(server, port, remoteName, protocol);
    FUZZ_CHECK(connection.empty() == upload.empty());
    if (upload.empty()) return 0;
    FUZZ_CHECK(upload.compare(0, connection.size(), connection) == 0);

    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    FUZZ_CHECK(url != nullptr);
    // A URL libcurl refuses fails the transfer before anything is sent; nothing to check. The
    // transfers keep "." and ".." (CURLOPT_PATH_AS_IS), so the parse here does too.
    if (curl_url_set(url.get(), CURLUPART_URL, upload.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) return 0;

    const auto host = Part(url.get(), CURLUPART_HOST);
    if (host && !IsServerHost(*host, server))
        fprintf(stderr, "DEBUG [%s] [%s] %s\n", server.c_str(), host->c_str(), upload.c_str());
    FUZZ_CHECK(host && IsServerHost(*host, server));
    FUZZ_CHECK(Part(url.get(), CURLUPART_PORT) == std::to_string(port));
    FUZZ_CHECK(!Part(url.get(), CURLUPART_USER) && !Part(url.get(), CURLUPART_PASSWORD));
    FUZZ_CHECK(!Part(url.get(), CURLUPART_OPTIONS));
    FUZZ_CHECK(!Part(url.get(), CURLUPART_QUERY) && !Part(url.get(), CURLUPART_FRAGMENT));
    const char* scheme = protocol == FtpProtocol::Sftp             ? "sftp"
                         : protocol == FtpProtocol::FtpImplicitTls ? "ftps"
                                                                   : "ftp";
    FUZZ_CHECK(Part(url.get(), CURLUPART_SCHEME) == scheme);

    // The path libcurl works with: after the host's slash for FTP, from it for SFTP, where a
    // relative name goes under "~/".
    const std::string name = qtxfs::ToUtf8(remoteName);
    const bool absolute = !name.empty() && name.front() == '/';
    std::string expected = "/" + name;
    if (protocol == FtpProtocol::Sftp && !absolute && name.rfind("~/", 0) != 0) expected = "/~/" + name;
    const auto path = Part(url.get(), CURLUPART_PATH);
    FUZZ_CHECK(path.has_value());
    FUZZ_CHECK(PercentDecoded(*path) == expected);
    return 0;
}
