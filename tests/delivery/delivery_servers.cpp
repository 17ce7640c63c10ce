#include "tests/delivery/delivery_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace qtxfs::test {
namespace {

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

bool FtpServer::Start(const std::filesystem::path& root, const std::string& user, const std::string& utf8Password,
                      bool stallUploads) {
    home_ = root / "home";
    std::filesystem::create_directories(home_ / "in");
    std::vector<std::string> args{home_.string(), user, Hex(utf8Password)};
    if (stallUploads) args.push_back("stall");
    return process_.Start(PythonServer("tests/support/ftp_server.py", args));
}

bool SmtpServer::Start(const std::filesystem::path& root, std::uint64_t sizeLimit) {
    root_ = root;
    spool_ = root / "spool";
    std::filesystem::create_directories(spool_);
    std::vector<std::string> arguments{spool_.string()};
    if (sizeLimit > 0) arguments.push_back(std::to_string(sizeLimit));
    return process_.Start(PythonServer("tests/delivery/smtp_server.py", arguments));
}

std::vector<ReceivedMail> SmtpServer::Messages() const {
    std::vector<ReceivedMail> mails;
    for (int n = 1;; ++n) {
        const auto eml = spool_ / (std::to_string(n) + ".eml");
        if (!std::filesystem::exists(eml)) break;
        ReceivedMail mail;
        mail.raw = ReadFile(eml);
        mail.recipients = Lines(ReadFile(spool_ / (std::to_string(n) + ".rcpt")));
        mail.attachmentDir = root_ / ("parts-" + std::to_string(n));
        std::filesystem::create_directories(mail.attachmentDir);
        const auto parsed = RunCommand("/usr/bin/python3 " +
                                       ShellQuote(std::string(QTXFS_SOURCE_DIR) + "/tests/delivery/mail_parts.py") +
                                       " " + ShellQuote(eml.string()) + " " + ShellQuote(mail.attachmentDir.string()));
        for (const auto& line : Lines(parsed.out)) {
            auto value = [&](const char* key) { return line.substr(std::string(key).size()); };
            if (line.rfind("Subject: ", 0) == 0)
                mail.subject = value("Subject: ");
            else if (line.rfind("From: ", 0) == 0)
                mail.from = value("From: ");
            else if (line.rfind("To: ", 0) == 0)
                mail.to = value("To: ");
            else if (line.rfind("Attachment: ", 0) == 0)
                mail.attachments.push_back(value("Attachment: "));
            else if (line.rfind("Body-Charset: ", 0) == 0)
                mail.bodyCharset = value("Body-Charset: ");
        }
        if (std::filesystem::exists(mail.attachmentDir / ".body")) mail.body = ReadFile(mail.attachmentDir / ".body");
        mails.push_back(std::move(mail));
    }
    return mails;
}

int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

}  // namespace qtxfs::test

namespace qtxfs::test {

SilentServer::SilentServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
    if (client_ >= 0) ::close(client_);
    if (listener_ >= 0) ::close(listener_);
}

bool SilentServer::WaitForClient() {
    for (int i = 0; i < 600 && client_ < 0; ++i) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) client_ = ::accept(listener_, nullptr, nullptr);
    }
    return client_ >= 0;
}

}  // namespace qtxfs::test
