#pragma once
// The real servers the delivery tests talk to, on 127.0.0.1: pyftpdlib and aiosmtpd.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/delivery/server_process.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {

// FTP server with one user whose home directory is <root>/home (with an "in" folder).
class FtpServer {
public:
    // stallUploads: the server never reads an upload's data, as one that hangs mid-transfer.
    bool Start(const std::filesystem::path& root, const std::string& user, const std::string& utf8Password,
               bool stallUploads = false);
    int Port() const { return process_.Port(); }
    const std::filesystem::path& Home() const { return home_; }
    std::string ErrorOutput() const { return process_.ErrorOutput(); }

private:
    std::filesystem::path home_;
    ServerProcess process_;
};

struct ReceivedMail {
    std::string subject, from, to;
    std::vector<std::string> recipients;   // envelope
    std::vector<std::string> attachments;  // file names
    std::string body;                      // the text part, decoded
    std::string bodyCharset;
    std::filesystem::path attachmentDir;  // decoded attachments, by file name
    std::string raw;
};

// SMTP server that spools each accepted message.
class SmtpServer {
public:
    // sizeLimit: the largest message taken, announced as SIZE; 0: aiosmtpd's own.
    bool Start(const std::filesystem::path& root, std::uint64_t sizeLimit = 0);
    int Port() const { return process_.Port(); }
    // Messages accepted so far, in order, each parsed with Python's email package.
    std::vector<ReceivedMail> Messages() const;
    std::string ErrorOutput() const { return process_.ErrorOutput(); }

private:
    std::filesystem::path spool_;
    std::filesystem::path root_;
    ServerProcess process_;
};

// A port on 127.0.0.1 where nothing listens.
int UnusedPort();

}  // namespace qtxfs::test

namespace qtxfs::test {

// A TCP listener on 127.0.0.1 that accepts connections and never says a word: a peer that
// hangs, for checking that a cancel reaches into a channel's network waits.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int Port() const { return port_; }
    // Waits (at most about 20 s) until a client has connected.
    bool WaitForClient();

private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
};

}  // namespace qtxfs::test
