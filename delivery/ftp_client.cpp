#include "delivery/ftp_client.h"

#include <curl/curl.h>
#include <string.h>

#include <cstdio>

#include "platform/file.h"
#include "platform/run_control.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

// Overwrites before emptying, so a password does not linger in freed memory.
void Wipe(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

void StoreField(std::string& field, std::u16string_view text) {
    if (text.size() >= FtpClient::kFieldCapacity) return;
    Wipe(field);
    field = ToSingleByte(text);
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string PercentEncodePath(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c) || c == '/') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

// A server name goes into the URL as it is, so anything that would end or restructure the
// authority part is refused; an IPv6 literal gets its brackets.
bool AuthorityFor(const std::string& server, std::string& authority) {
    if (server.empty()) return false;
    for (char ch : server) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= ' ' || c >= 0x7F || ch == '/' || ch == '@' || ch == '?' || ch == '#' || ch == '\\' || ch == '%')
            return false;
    }
    const bool ipv6 = server.find(':') != std::string::npos;
    if (ipv6 && server.front() != '[') authority = "[" + server + "]";
    else authority = server;
    return true;
}

struct UploadSource {
    File file;
    std::uint64_t offset = 0;
    bool failed = false;
};

size_t ReadUploadData(char* buffer, size_t size, size_t count, void* userdata) {
    auto* source = static_cast<UploadSource*>(userdata);
    const std::int64_t got = source->file.ReadAt(buffer, size * count, source->offset);
    if (got < 0) {
        // A read error must not pass for the end of the file: that would store a truncated copy.
        source->failed = true;
        return CURL_READFUNC_ABORT;
    }
    source->offset += static_cast<std::uint64_t>(got);
    return static_cast<size_t>(got);
}

int CheckRunControl(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* control = static_cast<RunControl*>(userdata);
    return control && !control->Checkpoint() ? 1 : 0;
}

int DiscardDebugOutput(CURL*, curl_infotype, char*, size_t, void*) { return 0; }

}  // namespace

FtpClient::FtpClient() = default;

FtpClient::~FtpClient() { Close(); }

void FtpClient::SetServer(std::u16string_view text) { StoreField(server_, text); }
void FtpClient::SetUser(std::u16string_view text) { StoreField(user_, text); }
void FtpClient::SetPassword(std::u16string_view text) { StoreField(password_, text); }

bool FtpClient::Open() {
    if (handle_) return true;
    if (!globalInitDone_) {
        if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return false;
        globalInitDone_ = true;
    }
    handle_ = curl_easy_init();
    if (!handle_) return false;
    errorBuffer_[0] = '\0';
    errorBuffer_[0] = '\0';
    errorText_.clear();
    lastCode_ = CURLE_OK;
    return true;
}

void FtpClient::Close() {
    if (handle_) {
        curl_easy_cleanup(static_cast<CURL*>(handle_));
        handle_ = nullptr;
    }
    if (globalInitDone_) {
        curl_global_cleanup();
        globalInitDone_ = false;
    }
    Wipe(server_);
    Wipe(user_);
    Wipe(password_);
    explicit_bzero(errorBuffer_, sizeof errorBuffer_);
    errorText_.clear();
}

void FtpClient::SetDiagnostics(bool on) {
    if (!handle_) return;
    auto* curl = static_cast<CURL*>(handle_);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, on ? 1L : 0L);
    if (on) curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DiscardDebugOutput);
}

std::string FtpClient::ConnectionUrl(const std::string& server, int port) {
    std::string authority;
    if (!AuthorityFor(server, authority)) return {};
    return "ftp://" + authority + ":" + std::to_string(port);
}

std::string FtpClient::UploadUrl(const std::string& server, int port, std::u16string_view remoteName) {
    const std::string base = ConnectionUrl(server, port);
    if (base.empty()) return {};
    // Remote names keep every character; UTF-8 is what FTP servers expect for non-ASCII names.
    return base + "//" + PercentEncodePath(ToUtf8(remoteName));
}

void FtpClient::PrepareTransfer() {
    auto* curl = static_cast<CURL*>(handle_);
    errorBuffer_[0] = '\0';
    errorText_.clear();
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckRunControl);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, control_);
}

bool FtpClient::Perform() {
    lastCode_ = curl_easy_perform(static_cast<CURL*>(handle_));
    return lastCode_ == CURLE_OK;
}

bool FtpClient::TestConnection() {
    if (!handle_) return false;
    errorBuffer_[0] = '\0';
    const std::string url = ConnectionUrl(server_, port_);
    if (url.empty()) {
        snprintf(errorBuffer_, sizeof errorBuffer_, "Invalid FTP server name \"%s\"", server_.c_str());
        lastCode_ = CURLE_URL_MALFORMAT;
        return false;
    }
    PrepareTransfer();
    auto* curl = static_cast<CURL*>(handle_);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    // Log in and stop: no listing is fetched and nothing changes on the server.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    const bool ok = Perform();
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    return ok;
}

bool FtpClient::Upload(std::u16string_view localPath, std::u16string_view remoteName) {
    if (!handle_) return false;
    errorBuffer_[0] = '\0';
    const std::string url = UploadUrl(server_, port_, remoteName);
    if (url.empty()) {
        snprintf(errorBuffer_, sizeof errorBuffer_, "Invalid FTP server name \"%s\"", server_.c_str());
        lastCode_ = CURLE_URL_MALFORMAT;
        return false;
    }
    const std::filesystem::path path = ToFsPath(localPath);
    UploadSource source;
    // Opened before connecting, so a missing file leaves no empty remote file behind.
    if (!source.file.Open(path, File::Mode::Read)) {
        const std::string reason = ToSingleByte(SystemErrorText());
        snprintf(errorBuffer_, sizeof errorBuffer_, "%s (%s)", reason.c_str(), path.c_str());
        lastCode_ = CURLE_READ_ERROR;
        return false;
    }
    PrepareTransfer();
    auto* curl = static_cast<CURL*>(handle_);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUploadData);
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    const bool ok = Perform();
    curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
    source.file.Close();
    return ok && !source.failed;
}

std::u16string_view FtpClient::TransferErrorText() {
    errorText_ = FromSingleByte(errorBuffer_);
    if (errorText_.empty() && lastCode_ != CURLE_OK)
        errorText_ = FromSingleByte(curl_easy_strerror(static_cast<CURLcode>(lastCode_)));
    if (errorText_.size() >= kErrorCapacity) errorText_.resize(kErrorCapacity - 1);
    return errorText_;
}

}  // namespace qtxfs
