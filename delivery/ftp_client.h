#pragma once
// Uploads one file to an FTP server, or only logs in to test the settings, through libcurl.
// User and password travel through libcurl's own options, never inside the URL; the remote
// path is percent-encoded and libcurl may speak FTP only.
#include <cstdint>
#include <string>

namespace qtxfs {

class RunControl;

class FtpClient {
public:
    // Texts of 128 characters or more are not taken. They are kept one byte per character.
    static constexpr std::size_t kFieldCapacity = 128;
    static constexpr std::size_t kErrorCapacity = 1024;

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    void SetServer(std::u16string_view text);
    void SetUser(std::u16string_view text);
    void SetPassword(std::u16string_view text);
    void SetPort(int port) { port_ = port; }
    // Checked from libcurl's progress callback; a cancel aborts the transfer. May be null.
    void SetRunControl(RunControl* control) { control_ = control; }

    bool Open();
    // Ends the session and wipes server, user, password and error texts.
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // Verbose libcurl output, routed to a sink that discards it.
    void SetDiagnostics(bool on);

    // Connects and logs in; transfers nothing.
    bool TestConnection();
    // Stores the local file under the remote name (a path on the server).
    bool Upload(std::u16string_view localPath, std::u16string_view remoteName);
    // libcurl's text for the last failed transfer.
    std::u16string_view TransferErrorText();

    const std::string& Server() const { return server_; }
    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }
    int Port() const { return port_; }

    // "ftp://server:port" and "ftp://server:port//<encoded remote name>" for a remote name "/x".
    static std::string ConnectionUrl(const std::string& server, int port);
    static std::string UploadUrl(const std::string& server, int port, std::u16string_view remoteName);

private:
    bool Perform();
    void PrepareTransfer();

    void* handle_ = nullptr;  // CURL*
    bool globalInitDone_ = false;
    std::string server_;
    std::string user_;
    std::string password_;
    int port_ = 0;
    char errorBuffer_[kErrorCapacity] = {};
    std::u16string errorText_;
    int lastCode_ = 0;
    RunControl* control_ = nullptr;
};

}  // namespace qtxfs
