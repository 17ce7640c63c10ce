#pragma once
// Uploads one file to an FTP, FTPS or SFTP server, or only logs in to test the settings,
// through libcurl, and SFTP through libssh (see sftp_upload.h). User and password travel through
// libcurl's own options, never inside the URL; the remote path is percent-encoded and libcurl
// may speak the chosen protocol only.
// Every transfer gives up when the server stays silent, or takes no data, for the time limit.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "delivery/ftp_account.h"
#include "delivery/ftp_conversation.h"
#include "delivery/ftp_security.h"
#include "delivery/ftp_socket_close.h"
#include "delivery/remote_folder_state.h"
#include "engine/split/delivery_result.h"

namespace qtxfs {

class RunControl;
class SftpSession;
struct SftpTarget;

class FtpClient {
public:
    // Texts are kept whole. User and password are kept as UTF-8, which is what servers expect of
    // a name or password beyond ASCII (RFC 2640); the server name in its IDNA form.
    // Seconds to connect, to wait for an answer, or to go without moving a byte.
    static constexpr int kTimeLimitSeconds = 45;

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Server, port, user, security and, when the account can give one, the password.
    void SetAccount(const FtpAccount& account);
    void SetServer(std::u16string_view text);
    void SetUser(std::u16string_view text);
    void SetPassword(std::u16string_view text);
    // SFTP: unlocks the key file; wiped like the password.
    void SetSshKeyPassphrase(std::u16string_view text);
    void SetPort(int port) { port_ = port; }
    // Kept across Close, like the run control: it is configuration, not a credential.
    void SetSecurity(const FtpSecurity& security) { security_ = security; }
    const FtpSecurity& Security() const { return security_; }
    void SetTimeLimit(int seconds) { timeLimit_ = seconds; }
    // Checked from libcurl's progress callback; a cancel aborts the transfer. May be null.
    void SetRunControl(RunControl* control) { control_ = control; }

    bool Open();
    // Ends the session and wipes server, user, password and error texts.
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // Kept for the callers that ask for it: libcurl's verbose output always feeds the record of
    // commands and replies that names a failure (see ftp_conversation.h), and nothing else of it
    // is kept or shown.
    void SetDiagnostics(bool on);

    // Connects and logs in; transfers nothing.
    bool TestConnection();
    // Connects, logs in and checks the folder the uploads go to ("" is the login folder, a
    // leading "/" starts at the root): enters it without making it, then stores an empty probe
    // file under a name of its own there and removes it again. A real store is the one answer
    // that holds for every server: permissions, quotas and upload-only accounts all show in it,
    // where a MKD or a listing would not. NotChecked when the connection, the login or the check
    // failed; TransferErrorText and OfferedHostKey then say why, as after TestConnection.
    RemoteFolderState TestRemoteFolder(std::u16string_view folder);
    // The last connection failed because the server refused the login (FTP 530, SSH
    // authentication failure): another try with the same account would be refused again.
    bool LoginRefused() const;
    // Stores the local file under the remote name: a path on the server, from the root when it
    // starts with "/", else from the login folder. Missing folders are made, level by level.
    // The data goes to "<name>.part", which is renamed to the name once complete (replacing an
    // older copy), so a transfer cut off at any point leaves no partial file under the name; a
    // failed or cancelled upload removes the ".part" where the server lets it.
    // The uploads between Open and Close share one connection (one login); after a failure the
    // next upload connects afresh.
    bool Upload(std::u16string_view localPath, std::u16string_view remoteName);
    // Why the last transfer failed, naming the server, the port and the step: the program's own
    // reason, the server's reply, or libcurl's text. Never holds a password.
    std::u16string_view TransferErrorText();
    // What kind of failure the last Upload or TestConnection met; None after a success.
    FailureKind LastFailureKind() const { return failureKind_; }
    // The fingerprint ("SHA256:...") of the host key an SFTP server offered at the last
    // connection when no FTP_SSH_HOST_KEY was given; the connection was refused. Else empty.
    const std::string& OfferedHostKey() const { return offeredHostKey_; }

    // The server name as it is connected to; empty when the name given was refused.
    const std::string& Server() const { return server_; }
    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }
    int Port() const { return port_; }

    // "ftp://server:port" and "ftp://server:port/<encoded remote name>" for a name relative to the
    // login folder, "ftp://server:port/%2F<encoded rest>" for one from the root ("/x");
    // "ftps://" for implicit TLS; "sftp://server:port/~/<encoded name>" for a relative name over
    // SFTP and "sftp://server:port/<encoded name>" for one from the root.
    static std::string ConnectionUrl(const std::string& server, int port, FtpProtocol protocol = FtpProtocol::Ftp);
    static std::string UploadUrl(const std::string& server, int port, std::u16string_view remoteName,
                                 FtpProtocol protocol = FtpProtocol::Ftp);

private:
    // Runs the transfer; `rewind` puts an upload's source back to its start before a new try.
    bool Perform(const std::function<void()>& rewind = {});
    // Stores the source at the URL, then sends the commands (none when empty).
    bool Store(const std::string& url, void* source, const std::function<void()>& rewind,
               const std::vector<std::string>& commands);
    // Enters the folder of the URL (a path ending in "/") and sends the commands there.
    bool RunCommands(const std::string& folderUrl, const std::vector<std::string>& commands);
    // Removes "<name>.part" after a failure, within a short time and whatever a cancel says;
    // the failure's reason, code and kind are kept.
    void RemovePart(const std::string& folderUrl, const std::string& partName);
    bool PerformSftp(std::u16string_view localPath, std::u16string_view remoteName, bool upload);
    void RemoveSftpPart(std::u16string_view remoteName);
    bool PrepareTransfer();
    bool Refuse(int code, std::u16string text, FailureKind kind = FailureKind::Permanent);
    bool RefuseServerName();
    void ExplainFailure();
    RemoteFolderState TestFtpFolder(const std::string& folder);
    RemoteFolderState TestSftpFolder(const std::string& folder);
    bool MakeSftpTarget(SftpTarget& target);
    FailureKind KindOfCurlFailure() const;
    // "127.0.0.1:2121"; the step the last transfer was at, as "storing d.000003 on 127.0.0.1:2121".
    std::string Where() const;
    std::string Step() const;

    void* handle_ = nullptr;  // CURL*
    bool globalInitDone_ = false;
    std::string server_;
    std::string user_;
    std::string password_;
    int port_ = 0;
    std::u16string serverRefusal_;  // why the server name given cannot be connected to
    // libcurl writes its text into a buffer of its own fixed size (CURL_ERROR_SIZE, 256);
    // the program's reasons are kept whole beside it.
    char curlError_[256] = {};
    std::u16string reason_;
    std::u16string errorText_;
    int lastCode_ = 0;
    RunControl* control_ = nullptr;
    FtpSecurity security_;
    int timeLimit_ = kTimeLimitSeconds;
    std::string offeredHostKey_;
    std::string remoteFolder_;  // of the last upload, as the server is asked for it
    int handshakePauseMs_ = 0;  // between the server's yes to AUTH TLS and the TLS hello
    // What closing a socket may wait for; libcurl closes the last ones when the handle ends.
    SocketCloseLimits closeLimits_;
    std::string sshKeyPassphrase_;
    // SFTP: the host key algorithms of the key that matched FTP_SSH_HOST_KEY, asked for first at
    // the next connection. Kept across Close: it names a key type, not a credential.
    std::string sshHostKeyAlgorithms_;

    FtpConversation conversation_;
    FailureKind failureKind_ = FailureKind::None;
    std::string uploadName_;     // the name of the file being uploaded, without its folder
    bool testingLogin_ = false;  // the transfer is TestConnection's
    bool reconnect_ = false;     // the next transfer opens a new connection: the last one failed
    bool connectionReused_ = false;
    // The server refused a data connection on a kept connection over TLS (522): see Store.
    bool connectionPerUpload_ = false;
    // The server lets this account store files but rename none: see Upload.
    bool renameRefused_ = false;
    // SFTP: the session kept open between uploads, and the run control it watches.
    std::unique_ptr<SftpSession> sftp_;
    RunControl* sftpControl_ = nullptr;
};

}  // namespace qtxfs
