#include "delivery/ftp_client.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "config/base64.h"
#include "delivery/ftp_socket_close.h"
#include "delivery/host_name.h"
#include "delivery/sftp_session.h"
#include "delivery/sftp_upload.h"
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
    Wipe(field);
    field = ToUtf8(text);
}

// libcurl's and the servers' texts are UTF-8 when they are valid UTF-8, else single bytes.
std::u16string FromPeerText(const std::string& bytes) {
    return ToUtf8(FromUtf8(bytes)) == bytes ? FromUtf8(bytes) : FromSingleByte(bytes);
}

constexpr std::string_view kSha256Prefix = "SHA256:";

// OpenSSH's form of a host key's fingerprint: SHA-256 of the key blob, Base64 without padding.
std::string Sha256Fingerprint(const char* key, size_t length) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(key, length, digest, &size, EVP_sha256(), nullptr) != 1) return {};
    std::string text = Base64Encode(std::string_view(reinterpret_cast<const char*>(digest), size));
    while (!text.empty() && text.back() == '=') text.pop_back();
    return std::string(kSha256Prefix) + text;
}

// Called only when no fingerprint was given: the key is unknown, so it is refused and kept
// for the error text (and for the question whether to trust it).
int RefuseUnknownHostKey(void* userdata, int, const char* key, size_t length) {
    *static_cast<std::string*>(userdata) = Sha256Fingerprint(key, length);
    return CURLKHMATCH_MISMATCH;
}

const char* SchemeOf(FtpProtocol protocol) {
    switch (protocol) {
        case FtpProtocol::FtpImplicitTls: return "ftps";
        case FtpProtocol::Sftp: return "sftp";
        case FtpProtocol::Ftp:
        case FtpProtocol::FtpExplicitTls: break;
    }
    return "ftp";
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
    if (ipv6 && server.front() != '[')
        authority = "[" + server + "]";
    else
        authority = server;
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

// Called by libcurl before each TLS handshake.
CURLcode PauseBeforeHandshake(CURL*, void*, void* userdata) {
    const int pause = *static_cast<const int*>(userdata);
    if (pause > 0) ::poll(nullptr, 0, pause);
    return CURLE_OK;
}

int RecordConversation(CURL* handle, curl_infotype type, char* data, size_t size, void* conversation) {
    return FtpConversation::Record(handle, static_cast<int>(type), data, size, conversation);
}

constexpr std::string_view kPartSuffix = ".part";

// A removal after a failure is not worth a long wait: the server may be the reason it failed.
constexpr int kCleanupSecondsAtMost = 5;

// A list of commands for libcurl; freed with the object.
struct CommandList {
    curl_slist* list = nullptr;
    explicit CommandList(const std::vector<std::string>& commands) {
        for (const std::string& command : commands) {
            curl_slist* longer = curl_slist_append(list, command.c_str());
            if (!longer) break;
            list = longer;
        }
    }
    ~CommandList() { curl_slist_free_all(list); }
    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;
};

// A name no other file in the folder has: the process and a random number.
std::string ProbeName() {
    std::random_device random;
    char hex[17] = {};
    std::snprintf(hex, sizeof hex, "%08x%08x", random(), random());
    return ".qtxfs-probe-" + std::to_string(::getpid()) + "-" + hex;
}

// Nothing to send: the probe file is empty.
size_t ReadNothing(char*, size_t, size_t, void*) { return 0; }

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The system's text for an error number, starting in lower case to follow a colon.
std::string LowerFirst(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

FtpClient::FtpClient() = default;

FtpClient::~FtpClient() { Close(); }

void FtpClient::SetAccount(const FtpAccount& account) {
    SetServer(account.server);
    SetPort(account.port);
    SetSecurity(account.security);
    SetUser(account.login);
    if (account.passwordPlain) {
        std::u16string password = account.passwordPlain();
        SetPassword(password);
        std::fill(password.begin(), password.end(), u'\0');
    }
    if (account.sshKeyPassphrasePlain) {
        std::u16string passphrase = account.sshKeyPassphrasePlain();
        SetSshKeyPassphrase(passphrase);
        std::fill(passphrase.begin(), passphrase.end(), u'\0');
    }
}

void FtpClient::SetServer(std::u16string_view text) {
    HostName host = AsciiHostName(text);
    server_ = std::move(host.ascii);
    serverRefusal_ = std::move(host.error);
}
void FtpClient::SetUser(std::u16string_view text) { StoreField(user_, text); }
void FtpClient::SetPassword(std::u16string_view text) { StoreField(password_, text); }
void FtpClient::SetSshKeyPassphrase(std::u16string_view text) { StoreField(sshKeyPassphrase_, text); }

bool FtpClient::Open() {
    if (handle_) return true;
    if (!globalInitDone_) {
        if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return false;
        globalInitDone_ = true;
    }
    handle_ = curl_easy_init();
    if (!handle_) return false;
    curlError_[0] = '\0';
    reason_.clear();
    errorText_.clear();
    lastCode_ = CURLE_OK;
    return true;
}

void FtpClient::Close() {
    sftp_.reset();
    sftpControl_ = nullptr;
    reconnect_ = connectionPerUpload_ = renameRefused_ = false;
    if (handle_) {
        curl_easy_cleanup(static_cast<CURL*>(handle_));
        handle_ = nullptr;
    }
    if (globalInitDone_) {
        curl_global_cleanup();
        globalInitDone_ = false;
    }
    Wipe(server_);
    serverRefusal_.clear();
    Wipe(user_);
    Wipe(password_);
    Wipe(sshKeyPassphrase_);
    explicit_bzero(curlError_, sizeof curlError_);
    reason_.clear();
    errorText_.clear();
    offeredHostKey_.clear();
    conversation_.Begin();
}

void FtpClient::SetDiagnostics(bool) {}

std::string FtpClient::ConnectionUrl(const std::string& server, int port, FtpProtocol protocol) {
    std::string authority;
    if (!AuthorityFor(server, authority)) return {};
    return std::string(SchemeOf(protocol)) + "://" + authority + ":" + std::to_string(port);
}

std::string FtpClient::UploadUrl(const std::string& server, int port, std::u16string_view remoteName,
                                 FtpProtocol protocol) {
    const std::string base = ConnectionUrl(server, port, protocol);
    if (base.empty()) return {};
    // Remote names keep every character; UTF-8 is what FTP servers expect for non-ASCII names.
    std::string name = ToUtf8(remoteName);
    const bool absolute = !name.empty() && name.front() == '/';
    if (protocol == FtpProtocol::Sftp) {
        // An SFTP URL's path is taken from the root; "~/" makes it start at the login folder.
        if (!absolute && name.rfind("~/", 0) != 0) name.insert(0, "~/");
        return base + "/" + PercentEncodePath(name);
    }
    // An FTP URL's path starts after the host's slash and is taken from the login folder; an
    // encoded slash before it starts at the server's root (CWD / first).
    if (absolute) return base + "/%2F" + PercentEncodePath(std::string_view(name).substr(1));
    return base + "/" + PercentEncodePath(name);
}

bool FtpClient::Refuse(int code, std::u16string text, FailureKind kind) {
    reason_ = std::move(text);
    lastCode_ = code;
    failureKind_ = kind;
    return false;
}

bool FtpClient::RefuseServerName() {
    if (!serverRefusal_.empty()) return Refuse(CURLE_URL_MALFORMAT, serverRefusal_);
    return Refuse(CURLE_URL_MALFORMAT, u"Invalid FTP server name \"" + FromUtf8(server_) + u"\"");
}

bool FtpClient::LoginRefused() const { return lastCode_ == CURLE_LOGIN_DENIED; }

bool FtpClient::PrepareTransfer() {
    auto* curl = static_cast<CURL*>(handle_);
    curlError_[0] = '\0';
    reason_.clear();
    errorText_.clear();
    offeredHostKey_.clear();
    const FtpProtocol protocol = security_.protocol;
    const bool tls = protocol == FtpProtocol::FtpExplicitTls || protocol == FtpProtocol::FtpImplicitTls;
    if (tls && !security_.pinnedKey.empty() && !IsPinnedPublicKey(security_.pinnedKey))
        return Refuse(CURLE_BAD_FUNCTION_ARGUMENT,
                      u"FTP_TLS_PINNED_KEY is not a pinned key of the form sha256//<Base64 of the key's SHA-256>.");
    std::string hostKey = security_.sshHostKey;
    if (protocol == FtpProtocol::Sftp && !hostKey.empty()) {
        if (hostKey.rfind(kSha256Prefix, 0) == 0) hostKey.erase(0, kSha256Prefix.size());
        if (!IsSshHostKeyFingerprint(hostKey))
            return Refuse(CURLE_BAD_FUNCTION_ARGUMENT,
                          u"FTP_SSH_HOST_KEY is not a SHA256 fingerprint as ssh-keygen -l prints it (SHA256:...).");
    }

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError_);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, RecordConversation);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &conversation_);
    // Exactly the chosen protocol: no redirect or URL can switch to another, or to clear text.
    const char* scheme = SchemeOf(protocol);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckRunControl);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, control_);
    // libcurl would wait two minutes for a silent server and forever for one that stops reading.
    const long limit = timeLimit_;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limit);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, limit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limit);
    // "." and ".." go to the server as given: links on the server can make "a/../b" another
    // folder than "b".
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    closeLimits_ = {control_, timeLimit_};
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, CloseSocketGracefully);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &closeLimits_);
    // Each missing folder level is made (MKD) and entered; one that another client made in the
    // meantime is entered all the same.
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS,
                     static_cast<long>(protocol == FtpProtocol::Sftp ? CURLFTP_CREATE_DIR : CURLFTP_CREATE_DIR_RETRY));

    if (tls) {
        // Login and data both encrypted, or nothing at all: no fallback to clear text.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        // TLS 1.2 or newer. Over TLS 1.3 uploads complete because sockets close gracefully
        // (see ftp_socket_close.h).
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, PauseBeforeHandshake);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &handshakePauseMs_);
        const bool pinnedOnly = !security_.pinnedKey.empty() && security_.caFile.empty();
        // A pinned key vouches for the server by itself; otherwise the chain and the name count.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, pinnedOnly ? 0L : 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, pinnedOnly ? 0L : 2L);
        curl_easy_setopt(curl, CURLOPT_CAINFO, security_.caFile.empty() ? nullptr : security_.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY,
                         security_.pinnedKey.empty() ? nullptr : security_.pinnedKey.c_str());
    }
    if (protocol == FtpProtocol::Sftp) {
        // libcurl asks the function only when it has no fingerprint to compare with.
        curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYFUNCTION, hostKey.empty() ? RefuseUnknownHostKey : nullptr);
        curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYDATA, &offeredHostKey_);
        curl_easy_setopt(curl, CURLOPT_SSH_HOST_PUBLIC_KEY_SHA256, hostKey.empty() ? nullptr : hostKey.c_str());
        long auth = CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
        if (!security_.sshKeyFile.empty()) {
            auth |= CURLSSH_AUTH_PUBLICKEY;
            curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE, security_.sshKeyFile.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, auth);
    }
    return true;
}

bool FtpClient::Perform(const std::function<void()>& rewind) {
    auto* curl = static_cast<CURL*>(handle_);
    // Some servers (ftp-srv) switch the control connection to TLS only some time after their
    // "234" went out, and answer a TLS hello that comes sooner in clear text ("wrong version
    // number"); a quick client loses that race nearly every time. A failed handshake with no TLS
    // session means nothing but AUTH TLS was sent: the next tries connect again and wait a
    // little longer each time between the "234" and the hello.
    constexpr int kHandshakePausesMs[] = {0, 250, 1000};
    for (const int pause : kHandshakePausesMs) {
        if (pause > 0) {
            curlError_[0] = '\0';
            if (rewind) rewind();
        }
        handshakePauseMs_ = pause;
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, reconnect_ || connectionPerUpload_ ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, connectionPerUpload_ ? 1L : 0L);
        conversation_.Begin();
        lastCode_ = curl_easy_perform(curl);
        connectionReused_ = conversation_.KeptConnection();
        // A kept connection logged in before.
        if (connectionReused_) conversation_.SetLoggedIn();
        curl_off_t tlsEstablished = 0;
        const bool noTlsSession =
            curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &tlsEstablished) == CURLE_OK && tlsEstablished == 0;
        if (lastCode_ != CURLE_SSL_CONNECT_ERROR || security_.protocol != FtpProtocol::FtpExplicitTls ||
            !noTlsSession || (control_ && control_->IsCancelled()))
            break;
    }
    handshakePauseMs_ = 0;
    reconnect_ = lastCode_ != CURLE_OK;
    if (lastCode_ != CURLE_OK) ExplainFailure();
    return lastCode_ == CURLE_OK;
}

std::string FtpClient::Where() const {
    std::string authority;
    if (!AuthorityFor(server_, authority)) authority = server_;
    return authority + ":" + std::to_string(port_);
}

std::string FtpClient::Step() const {
    if (!conversation_.AnyReply() && !connectionReused_) return "connecting to " + Where();
    if (!conversation_.LoggedIn() || testingLogin_) return "logging in to " + Where();
    const std::string& command = conversation_.RefusedCommand();
    const std::string part = uploadName_ + std::string(kPartSuffix);
    if (conversation_.RefusalCode() >= 400 && (StartsWith(command, "CWD") || StartsWith(command, "MKD")))
        return "entering the folder of " + uploadName_ + " on " + Where();
    if (conversation_.RefusalCode() >= 400 && (StartsWith(command, "RNFR") || StartsWith(command, "RNTO")))
        return "renaming " + part + " to " + uploadName_ + " on " + Where();
    if (conversation_.RefusalCode() >= 400 && StartsWith(command, "DELE"))
        return "removing the older " + uploadName_ + " on " + Where();
    return "storing " + uploadName_ + " on " + Where();
}

FailureKind FtpClient::KindOfCurlFailure() const {
    switch (lastCode_) {
        case CURLE_OK: return FailureKind::None;
        // After the login it was a data connection that failed.
        case CURLE_COULDNT_CONNECT: return conversation_.LoggedIn() ? FailureKind::Transient : FailureKind::Unreachable;
        // A name that does not resolve now will not later in the run: it is a setting to fix.
        case CURLE_COULDNT_RESOLVE_HOST: return FailureKind::Permanent;
        case CURLE_LOGIN_DENIED: return FailureKind::LoginRefused;
        case CURLE_OPERATION_TIMEDOUT:
            return conversation_.LoggedIn() ? FailureKind::Transient : FailureKind::Unreachable;
        case CURLE_ABORTED_BY_CALLBACK: return FailureKind::Transient;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_USE_SSL_FAILED:
        case CURLE_URL_MALFORMAT:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_READ_ERROR:
        case CURLE_FILE_COULDNT_READ_FILE:
        case CURLE_REMOTE_ACCESS_DENIED: return FailureKind::Permanent;
        default: break;
    }
    const int reply = conversation_.RefusalCode();
    if (reply == 530) return FailureKind::LoginRefused;
    if (reply >= 500) return FailureKind::Permanent;
    if (reply >= 400) return FailureKind::Transient;
    // The connection broke, or the server said something unexpected: before the login the
    // server was as good as unreachable; later it may well take the next try.
    return conversation_.LoggedIn() ? FailureKind::Transient : FailureKind::Unreachable;
}

// Puts what the user can act on before libcurl's own words, and names the server, the port and
// the step.
void FtpClient::ExplainFailure() {
    failureKind_ = KindOfCurlFailure();
    const std::string detail = curlError_[0] ? curlError_ : curl_easy_strerror(static_cast<CURLcode>(lastCode_));
    const std::string step = Step();
    std::string reason;
    if (!offeredHostKey_.empty()) {
        reason = "The SFTP server's host key is not known yet; its fingerprint is " + offeredHostKey_ +
                 ". Store it in FTP_SSH_HOST_KEY once you know it is your server's key.";
    } else if (lastCode_ == CURLE_PEER_FAILED_VERIFICATION && security_.protocol == FtpProtocol::Sftp) {
        reason = "The SFTP server's host key is not the one stored in FTP_SSH_HOST_KEY; the connection was refused.";
    } else if (lastCode_ == CURLE_REMOTE_ACCESS_DENIED && security_.protocol != FtpProtocol::Sftp &&
               !remoteFolder_.empty()) {
        reason = "The folder \"" + remoteFolder_ + "\" could not be entered or made on the FTP server.";
    } else if (lastCode_ == CURLE_USE_SSL_FAILED) {
        reason = "The FTP server does not offer TLS; nothing was sent.";
    } else if (lastCode_ == CURLE_OPERATION_TIMEDOUT && conversation_.LastCode() != 421) {
        const std::string what = !conversation_.LoggedIn() ? "connecting"
                                 : testingLogin_           ? "logging in"
                                                           : "uploading " + uploadName_;
        reason_ = FromUtf8("no answer from " + Where() + " within " + std::to_string(timeLimit_) + " s while " + what);
        return;
    } else if (lastCode_ == CURLE_COULDNT_CONNECT) {
        long error = 0;
        curl_easy_getinfo(static_cast<CURL*>(handle_), CURLINFO_OS_ERRNO, &error);
        char buffer[256] = {};
        const std::string why =
            error != 0 ? LowerFirst(strerror_r(static_cast<int>(error), buffer, sizeof buffer)) : detail;
        reason_ = FromUtf8(step + ": ") + FromPeerText(why);
        return;
    } else if (conversation_.RefusalCode() >= 400 && lastCode_ != CURLE_SSL_CONNECT_ERROR) {
        // The server's own words say best what went wrong.
        reason_ = FromPeerText(conversation_.Refusal()) + FromUtf8(" (" + step + ")");
        return;
    }
    if (reason.empty()) {
        reason_ = FromPeerText(detail) + FromUtf8(" (" + step + ")");
        return;
    }
    reason_ = FromUtf8(reason) + u"\n" + FromPeerText(detail) + FromUtf8(" (" + step + ")");
}

// The server, its expected host key and the limits of an SFTP session; false (refused) when
// FTP_SSH_HOST_KEY is no fingerprint.
bool FtpClient::MakeSftpTarget(SftpTarget& target) {
    std::string hostKey = security_.sshHostKey;
    if (hostKey.rfind(kSha256Prefix, 0) == 0) hostKey.erase(0, kSha256Prefix.size());
    if (!hostKey.empty() && !IsSshHostKeyFingerprint(hostKey))
        return Refuse(CURLE_BAD_FUNCTION_ARGUMENT,
                      u"FTP_SSH_HOST_KEY is not a SHA256 fingerprint as ssh-keygen -l prints it (SHA256:...).");
    target.server = server_;
    target.port = port_;
    target.hostKey = hostKey;
    target.preferredHostKeys = sshHostKeyAlgorithms_;
    target.timeLimitSeconds = timeLimit_;
    target.control = control_;
    return true;
}

// SFTP goes through libssh, which signs with SHA-2 RSA, reads known_hosts and asks ssh-agent;
// libcurl's SSH backend here does none of these. The session stays open between uploads.
bool FtpClient::PerformSftp(std::u16string_view localPath, std::u16string_view remoteName, bool upload) {
    reason_.clear();
    errorText_.clear();
    offeredHostKey_.clear();
    curlError_[0] = '\0';
    lastCode_ = CURLE_OK;
    failureKind_ = FailureKind::None;
    SftpTarget target;
    if (!MakeSftpTarget(target)) return false;
    SshCredentials credentials{user_, password_, security_.sshKeyFile, sshKeyPassphrase_};
    SftpOutcome outcome;
    bool connected = false;  // the failure came after the login
    if (!upload) {
        outcome = SftpLoginTest(target, credentials);
    } else {
        File local;
        const std::filesystem::path path = ToFsPath(localPath);
        // Opened before connecting, so a missing file leaves no empty remote file behind.
        if (!local.Open(path, File::Mode::Read)) {
            Wipe(credentials.password);
            Wipe(credentials.passphrase);
            return Refuse(CURLE_READ_ERROR, FileErrorText(local.LastError(), localPath));
        }
        // The session watches the run control it was opened with: another one needs another session.
        if (sftp_ && (!sftp_->Usable() || sftpControl_ != control_)) sftp_.reset();
        if (!sftp_) {
            sftp_ = std::make_unique<SftpSession>();
            sftpControl_ = control_;
            if (!sftp_->Open(target, credentials)) {
                outcome = OutcomeOf(*sftp_);
                sftp_.reset();
            }
        }
        if (sftp_) {
            connected = true;
            SftpStoreFile(*sftp_, local, path, ToUtf8(remoteName), control_);
            outcome = OutcomeOf(*sftp_);
            const bool broken = outcome.failure == SftpFailure::TimedOut || outcome.failure == SftpFailure::Cancelled ||
                                !sftp_->Usable();
            if (!outcome.Ok() && broken) sftp_.reset();
        }
    }
    Wipe(credentials.password);
    Wipe(credentials.passphrase);
    if (!outcome.matchedHostKeys.empty()) sshHostKeyAlgorithms_ = outcome.matchedHostKeys;
    if (outcome.Ok()) return true;
    offeredHostKey_ = outcome.offeredHostKey;
    int code = CURLE_SSH;
    FailureKind kind = FailureKind::Permanent;
    std::string step = upload && connected ? "uploading " + uploadName_ + " to " + Where()
                       : upload            ? "connecting to " + Where()
                                           : "logging in to " + Where();
    std::string text = outcome.text + " (" + step + ")";
    switch (outcome.failure) {
        case SftpFailure::LoginRefused:
            code = CURLE_LOGIN_DENIED;
            kind = FailureKind::LoginRefused;
            break;
        case SftpFailure::HostKeyUnknown:
        case SftpFailure::HostKeyMismatch:
        case SftpFailure::HostKeyChanged: code = CURLE_PEER_FAILED_VERIFICATION; break;
        case SftpFailure::TimedOut:
            code = CURLE_OPERATION_TIMEDOUT;
            kind = connected ? FailureKind::Transient : FailureKind::Unreachable;
            text = "no answer from " + Where() + " within " + std::to_string(timeLimit_) + " s while " +
                   (connected ? "uploading " + uploadName_ : std::string("connecting"));
            break;
        case SftpFailure::Cancelled:
            code = CURLE_ABORTED_BY_CALLBACK;
            kind = FailureKind::Transient;
            break;
        case SftpFailure::Local: code = CURLE_READ_ERROR; break;
        case SftpFailure::Connect:
            code = CURLE_COULDNT_CONNECT;
            // A name that does not resolve is a setting to fix; anything else may pass.
            kind = outcome.text.rfind("Could not resolve", 0) == 0 ? FailureKind::Permanent
                   : connected                                     ? FailureKind::Transient
                                                                   : FailureKind::Unreachable;
            break;
        case SftpFailure::Remote:
            code = CURLE_UPLOAD_FAILED;
            // A refusal is the server's answer; a connection that broke may work again.
            if (connected && !sftp_) kind = FailureKind::Transient;
            break;
        case SftpFailure::Login: code = CURLE_SSH; break;
        case SftpFailure::None: break;
    }
    Refuse(code, FromPeerText(text), kind);
    // A transfer that broke off left its ".part" behind; a new session removes it.
    if (upload && connected && !sftp_) RemoveSftpPart(remoteName);
    return false;
}

void FtpClient::RemoveSftpPart(std::u16string_view remoteName) {
    SftpTarget target;
    target.server = server_;
    target.port = port_;
    std::string hostKey = security_.sshHostKey;
    if (hostKey.rfind(kSha256Prefix, 0) == 0) hostKey.erase(0, kSha256Prefix.size());
    target.hostKey = hostKey;
    target.preferredHostKeys = sshHostKeyAlgorithms_;
    target.timeLimitSeconds = std::min(timeLimit_, kCleanupSecondsAtMost);
    // Also after a cancel: the removal is the end of the cancelled upload.
    target.control = nullptr;
    SshCredentials credentials{user_, password_, security_.sshKeyFile, sshKeyPassphrase_};
    SftpSession session;
    if (session.Open(target, credentials)) SftpRemovePart(session, ToUtf8(remoteName));
    Wipe(credentials.password);
    Wipe(credentials.passphrase);
}

bool FtpClient::TestConnection() {
    failureKind_ = FailureKind::None;
    if (!handle_) return false;
    testingLogin_ = true;
    if (security_.protocol == FtpProtocol::Sftp) {
        if (ConnectionUrl(server_, port_, security_.protocol).empty()) return RefuseServerName();
        return PerformSftp({}, {}, false);
    }
    const std::string url = ConnectionUrl(server_, port_, security_.protocol);
    if (url.empty()) return RefuseServerName();
    if (!PrepareTransfer()) return false;
    remoteFolder_.clear();
    auto* curl = static_cast<CURL*>(handle_);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    // Log in and stop: no listing is fetched and nothing changes on the server.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    const bool ok = Perform();
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    return ok;
}

RemoteFolderState FtpClient::TestRemoteFolder(std::u16string_view folder) {
    failureKind_ = FailureKind::None;
    if (!handle_) return RemoteFolderState::NotChecked;
    testingLogin_ = true;
    if (ConnectionUrl(server_, port_, security_.protocol).empty()) {
        RefuseServerName();
        return RemoteFolderState::NotChecked;
    }
    std::string name = ToUtf8(folder);
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    if (security_.protocol == FtpProtocol::Sftp) return TestSftpFolder(name);
    // Logged in first, so that a refused login reads as such and not as a missing folder.
    if (!TestConnection()) return RemoteFolderState::NotChecked;
    return TestFtpFolder(name);
}

RemoteFolderState FtpClient::TestFtpFolder(const std::string& folder) {
    testingLogin_ = false;
    // The name must not end a command early.
    if (folder.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return RemoteFolderState::Missing;
    const std::string folderUrl = folder.empty()
                                      ? ConnectionUrl(server_, port_, security_.protocol) + "/"
                                      : UploadUrl(server_, port_, FromUtf8(folder + "/"), security_.protocol);
    if (!PrepareTransfer()) return RemoteFolderState::NotChecked;
    auto* curl = static_cast<CURL*>(handle_);
    // Only entered: a folder the test made would hide that it was missing.
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
    remoteFolder_ = folder.empty() ? "." : folder;
    uploadName_ = ProbeName();
    if (!RunCommands(folderUrl, {}))
        return lastCode_ == CURLE_REMOTE_ACCESS_DENIED ? RemoteFolderState::Missing : RemoteFolderState::NotChecked;
    // Stored and removed in one go; a refused removal leaves an empty file, which is no reason
    // to call the folder unfit.
    const CommandList after({"DELE " + uploadName_});
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, (folderUrl + PercentEncodePath(uploadName_)).c_str());
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadNothing);
    curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after.list);
    const bool stored = Perform();
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    if (stored || (lastCode_ == CURLE_QUOTE_ERROR && StartsWith(conversation_.RefusedCommand(), "DELE"))) {
        reason_.clear();
        failureKind_ = FailureKind::None;
        return RemoteFolderState::Writable;
    }
    // The server's refusal of the STOR itself (550, 553, 532...); anything else broke the test.
    const bool refused = conversation_.RefusalCode() >= 500 && StartsWith(conversation_.RefusedCommand(), "STOR");
    return refused || lastCode_ == CURLE_UPLOAD_FAILED || lastCode_ == CURLE_REMOTE_ACCESS_DENIED
               ? RemoteFolderState::NotWritable
               : RemoteFolderState::NotChecked;
}

RemoteFolderState FtpClient::TestSftpFolder(const std::string& folder) {
    reason_.clear();
    offeredHostKey_.clear();
    curlError_[0] = '\0';
    lastCode_ = CURLE_OK;
    SftpTarget target;
    if (!MakeSftpTarget(target)) return RemoteFolderState::NotChecked;
    SshCredentials credentials{user_, password_, security_.sshKeyFile, sshKeyPassphrase_};
    SftpOutcome outcome;
    const RemoteFolderState state = SftpTestFolder(target, credentials, folder, ProbeName(), outcome);
    Wipe(credentials.password);
    Wipe(credentials.passphrase);
    if (!outcome.matchedHostKeys.empty()) sshHostKeyAlgorithms_ = outcome.matchedHostKeys;
    if (state != RemoteFolderState::NotChecked) {
        if (state == RemoteFolderState::NotWritable) reason_ = FromPeerText(outcome.text);
        return state;
    }
    if (outcome.Ok()) {
        Refuse(CURLE_SSH, FromPeerText(outcome.text + " (checking the folder on " + Where() + ")"));
        return state;
    }
    offeredHostKey_ = outcome.offeredHostKey;
    const bool loginRefused = outcome.failure == SftpFailure::LoginRefused;
    Refuse(loginRefused ? CURLE_LOGIN_DENIED : CURLE_SSH,
           FromPeerText(outcome.text + " (logging in to " + Where() + ")"),
           loginRefused ? FailureKind::LoginRefused : FailureKind::Permanent);
    return state;
}

bool FtpClient::Store(const std::string& url, void* source, const std::function<void()>& rewind,
                      const std::vector<std::string>& commands) {
    auto* curl = static_cast<CURL*>(handle_);
    const CommandList after(commands);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUploadData);
    curl_easy_setopt(curl, CURLOPT_READDATA, source);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after.list);
    bool ok = Perform(rewind);
    // A server may demand that every data connection over TLS resumes the TLS session of its
    // control connection (vsftpd does by default), and take each session ticket only once: a
    // kept control connection then has no ticket left for the next upload's data connection,
    // and the server refuses it with 522. Such a server gets a connection of its own for each
    // upload from here on; every other server keeps one connection for the run.
    // The refusal may not even be read: the server ends the data connection at once, and the
    // client finds it broken. With TLS 1.3 the client may already have handed part of the file to
    // the socket by then (the server judges the resumption after the handshake), so the count of
    // bytes sent tells nothing; a transfer broken on a kept TLS connection gets one try on a
    // connection of its own, which is harmless for any other cause of the break: the file goes
    // to a temporary name and is sent whole again.
    const bool dataConnectionRefused =
        conversation_.LastCode() == 522 ||
        (conversation_.StoreSent() && (lastCode_ == CURLE_SEND_ERROR || lastCode_ == CURLE_RECV_ERROR ||
                                       lastCode_ == CURLE_SSL_CONNECT_ERROR || lastCode_ == CURLE_UPLOAD_FAILED));
    if (!ok && connectionReused_ && dataConnectionRefused && !connectionPerUpload_ &&
        security_.protocol != FtpProtocol::Ftp && !(control_ && control_->IsCancelled())) {
        connectionPerUpload_ = true;
        if (rewind) rewind();
        ok = Perform(rewind);
    }
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
    return ok;
}

bool FtpClient::RunCommands(const std::string& folderUrl, const std::vector<std::string>& commands) {
    auto* curl = static_cast<CURL*>(handle_);
    const CommandList after(commands);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    // Enter the folder and send the commands there; nothing is listed or fetched.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, folderUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after.list);
    const bool ok = Perform();
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    return ok;
}

void FtpClient::RemovePart(const std::string& folderUrl, const std::string& partName) {
    const std::u16string reason = reason_;
    const int code = lastCode_;
    const FailureKind kind = failureKind_;
    const FtpConversation conversation = conversation_;
    auto* curl = static_cast<CURL*>(handle_);
    const long limit = std::min(timeLimit_, kCleanupSecondsAtMost);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limit);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, limit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limit);
    // Also after a cancel: the removal is the end of the cancelled upload.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    closeLimits_ = {nullptr, static_cast<int>(limit)};
    RunCommands(folderUrl, {"DELE " + partName});
    // PrepareTransfer sets the limits and the run control again before the next transfer.
    reason_ = reason;
    lastCode_ = code;
    failureKind_ = kind;
    conversation_ = conversation;
    reconnect_ = true;
}

bool FtpClient::Upload(std::u16string_view localPath, std::u16string_view remoteName) {
    failureKind_ = FailureKind::None;
    testingLogin_ = false;
    if (!handle_) return false;
    const std::string name = ToUtf8(remoteName);
    const std::size_t slash = name.rfind('/');
    uploadName_ = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    if (security_.protocol == FtpProtocol::Sftp) {
        if (ConnectionUrl(server_, port_, security_.protocol).empty()) return RefuseServerName();
        return PerformSftp(localPath, remoteName, true);
    }
    // The name goes into the rename commands as it is: a line break would end the command.
    if (uploadName_.empty() || uploadName_.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return Refuse(CURLE_URL_MALFORMAT, u"The remote name \"" + FromUtf8(name) + u"\" names no file.");
    const std::string part = uploadName_ + std::string(kPartSuffix);
    const std::string partUrl =
        UploadUrl(server_, port_, FromUtf8(name + std::string(kPartSuffix)), security_.protocol);
    const std::string finalUrl = UploadUrl(server_, port_, remoteName, security_.protocol);
    const std::string folderUrl = UploadUrl(server_, port_, FromUtf8(folder), security_.protocol);
    if (partUrl.empty() || finalUrl.empty() || folderUrl.empty()) return RefuseServerName();
    const std::filesystem::path path = ToFsPath(localPath);
    UploadSource source;
    // Opened before connecting, so a missing file leaves no empty remote file behind.
    if (!source.file.Open(path, File::Mode::Read))
        return Refuse(CURLE_READ_ERROR, FileErrorText(source.file.LastError(), localPath));
    if (!PrepareTransfer()) return false;
    remoteFolder_ = slash == std::string::npos ? "" : slash == 0 ? "/" : name.substr(0, slash);
    const auto rewind = [&source] {
        source.offset = 0;
        source.failed = false;
    };
    bool ok = false;
    bool partMayExist = false;
    if (renameRefused_) {
        ok = Store(finalUrl, &source, rewind, {});
    } else {
        // Sent in the file's folder right after the data is complete.
        ok = Store(partUrl, &source, rewind, {"RNFR " + part, "RNTO " + uploadName_});
        partMayExist = conversation_.StoreSent();
        const std::string refused = conversation_.RefusedCommand();
        if (!ok && lastCode_ == CURLE_QUOTE_ERROR && StartsWith(refused, "RNTO")) {
            // Some servers rename onto no existing file: the older copy goes first.
            ok = RunCommands(folderUrl, {"*DELE " + uploadName_, "RNFR " + part, "RNTO " + uploadName_});
        } else if (!ok && lastCode_ == CURLE_QUOTE_ERROR && StartsWith(refused, "RNFR") &&
                   conversation_.RefusalCode() >= 500) {
            // The server takes files from this account but lets it rename none (an upload-only
            // drop box): the files go under their names directly, the best such a server allows.
            renameRefused_ = true;
            RunCommands(folderUrl, {"*DELE " + part});
            rewind();
            ok = Store(finalUrl, &source, rewind, {});
        }
    }
    // A local file that could not be read to its end is not the server's fault.
    if (source.failed) ok = Refuse(CURLE_READ_ERROR, FileErrorText(source.file.LastError(), localPath));
    source.file.Close();
    if (ok) {
        // A first try that failed on the way (see Store) is no failure of the upload.
        failureKind_ = FailureKind::None;
        reason_.clear();
        return true;
    }
    // What reached the server under the temporary name is removed.
    if (partMayExist) RemovePart(folderUrl, part);
    return false;
}

std::u16string_view FtpClient::TransferErrorText() {
    static_assert(sizeof curlError_ == CURL_ERROR_SIZE);
    errorText_ = !reason_.empty() ? reason_ : FromPeerText(curlError_);
    if (errorText_.empty() && lastCode_ != CURLE_OK)
        errorText_ = FromPeerText(curl_easy_strerror(static_cast<CURLcode>(lastCode_)));
    return errorText_;
}

}  // namespace qtxfs
