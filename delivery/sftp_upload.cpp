#include "delivery/sftp_upload.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "platform/file.h"
#include "platform/run_control.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

// The block size every SFTP server must take in one write.
constexpr std::size_t kSmallBlockSize = 32 * 1024;
// Each write waits for the server's answer, so larger writes are what makes the transfer fast.
// Servers announcing their limits (OpenSSH's) take this much data in one write; OpenSSH drops
// the connection on a larger request, so it is never exceeded. It also keeps a cancel or pause
// from waiting for more than one such block.
constexpr std::size_t kLargeBlockSize = 255 * 1024;

std::size_t FirstBlockSize(sftp_session sftp) {
    return sftp_extension_supported(sftp, "limits@openssh.com", "1") ? kLargeBlockSize : kSmallBlockSize;
}

std::string CollapseSlashes(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '/' || out.empty() || out.back() != '/') out.push_back(c);
    return out;
}

std::string SftpErrorText(sftp_session sftp, ssh_session ssh) {
    switch (sftp_get_error(sftp)) {
        case SSH_FX_NO_SUCH_FILE: return "no such file or folder";
        case SSH_FX_PERMISSION_DENIED: return "permission denied";
        case SSH_FX_FILE_ALREADY_EXISTS: return "it already exists";
        case SSH_FX_WRITE_PROTECT: return "the server's file system is read-only";
        case SSH_FX_NO_MEDIA: return "the server has no medium there";
        case SSH_FX_OP_UNSUPPORTED: return "the server does not support this";
        case SSH_FX_OK:
        case SSH_FX_FAILURE:
        default: break;
    }
    const char* text = ssh_get_error(ssh);
    return text && *text ? text : "the server refused it";
}

enum class RemoteKind { Missing, Folder, Other };

RemoteKind KindOf(sftp_session sftp, const std::string& path) {
    sftp_attributes attributes = sftp_stat(sftp, path.c_str());
    if (!attributes) return RemoteKind::Missing;
    const bool folder = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
    sftp_attributes_free(attributes);
    return folder ? RemoteKind::Folder : RemoteKind::Other;
}

bool MakeFolders(SftpSession& session, const std::string& folder) {
    sftp_session sftp = session.Sftp();
    if (folder.empty() || folder == "/" || KindOf(sftp, folder) == RemoteKind::Folder) return true;
    std::string::size_type end = folder.front() == '/' ? 1 : 0;
    while (end != std::string::npos) {
        end = folder.find('/', end + 1);
        const std::string level = folder.substr(0, end);
        const RemoteKind kind = KindOf(sftp, level);
        if (kind == RemoteKind::Folder) continue;
        if (kind == RemoteKind::Other)
            return session.Fail(SftpFailure::Remote,
                                "The remote path \"" + level + "\" is a file, not a folder; nothing was sent.");
        // Another run may create it at the same time: what counts is that it exists afterwards.
        if (sftp_mkdir(sftp, level.c_str(), 0755) == SSH_OK) continue;
        const std::string why = SftpErrorText(sftp, session.Ssh());
        if (KindOf(sftp, level) != RemoteKind::Folder)
            return session.Fail(SftpFailure::Remote,
                                "Could not create the remote folder \"" + level + "\": " + why + ".");
    }
    return true;
}

struct RemoteFile {
    sftp_file file = nullptr;
    ~RemoteFile() {
        if (file) sftp_close(file);
    }
    int Close() {
        const int rc = sftp_close(file);
        file = nullptr;
        return rc;
    }
};

bool Store(SftpSession& session, File& local, const std::filesystem::path& localPath, const std::string& remote,
           RunControl* control) {
    sftp_session sftp = session.Sftp();
    RemoteFile target;
    target.file = sftp_open(sftp, remote.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!target.file)
        return session.Fail(SftpFailure::Remote, "Could not create the remote file \"" + remote +
                                                     "\": " + SftpErrorText(sftp, session.Ssh()) + ".");
    std::size_t blockSize = FirstBlockSize(sftp);
    std::vector<char> block(blockSize);
    std::uint64_t offset = 0;
    for (;;) {
        if (control && !control->Checkpoint()) return session.Fail(SftpFailure::Cancelled, "Cancelled.");
        const std::int64_t got = local.ReadAt(block.data(), blockSize, offset);
        if (got < 0)
            // A read error must not pass for the end of the file: that would store a truncated copy.
            return session.Fail(SftpFailure::Local,
                                ToUtf8(FileErrorText(local.LastError(), FromUtf8(localPath.string()))));
        if (got == 0) break;
        std::size_t sent = 0;
        while (sent < static_cast<std::size_t>(got)) {
            const std::size_t count = std::min(static_cast<std::size_t>(got) - sent, blockSize);
            const ssize_t n = sftp_write(target.file, block.data() + sent, count);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            // A server that answers a large write with an error may still take small ones: the
            // rest goes in blocks of the size every server takes, from where the refused one began.
            if (blockSize > kSmallBlockSize && ssh_is_connected(session.Ssh()) &&
                sftp_seek64(target.file, offset + sent) == 0) {
                blockSize = kSmallBlockSize;
                continue;
            }
            return session.Fail(SftpFailure::Remote, "Could not write the remote file \"" + remote +
                                                         "\": " + SftpErrorText(sftp, session.Ssh()) + ".");
        }
        offset += static_cast<std::uint64_t>(got);
    }
    // The server reports a failed write (a full disk, say) when the file is closed.
    if (target.Close() != SSH_OK)
        return session.Fail(SftpFailure::Remote, "Could not finish the remote file \"" + remote +
                                                     "\": " + SftpErrorText(sftp, session.Ssh()) + ".");
    return true;
}

constexpr std::string_view kPartSuffix = ".part";

// Puts the complete file under its name. Servers of protocol version 3 (OpenSSH's) rename onto
// no existing file, so an older copy is removed first; that leaves a moment without the file,
// never a partial one.
bool Replace(SftpSession& session, const std::string& from, const std::string& to) {
    sftp_session sftp = session.Sftp();
    if (sftp_rename(sftp, from.c_str(), to.c_str()) == SSH_OK) return true;
    std::string why = SftpErrorText(sftp, session.Ssh());
    if (KindOf(sftp, to) == RemoteKind::Other) {
        if (sftp_unlink(sftp, to.c_str()) == SSH_OK && sftp_rename(sftp, from.c_str(), to.c_str()) == SSH_OK)
            return true;
        why = SftpErrorText(sftp, session.Ssh());
    }
    return session.Fail(SftpFailure::Remote,
                        "Could not rename the remote file \"" + from + "\" to \"" + to + "\": " + why + ".");
}

}  // namespace

SftpOutcome OutcomeOf(const SftpSession& session) {
    SftpOutcome out;
    out.failure = session.Failure();
    out.authFailure = session.AuthFailure();
    out.text = session.Error();
    out.offeredHostKey = session.OfferedHostKey();
    out.matchedHostKeys = session.MatchedHostKeys();
    return out;
}

bool SftpStoreFile(SftpSession& session, File& local, const std::filesystem::path& localPath,
                   std::string_view remoteName, RunControl* control) {
    session.ClearFailure();
    const SftpRemoteName remote = SplitSftpRemoteName(remoteName);
    if (!MakeFolders(session, remote.folder)) return false;
    const std::string path = remote.Path();
    const std::string part = path + std::string(kPartSuffix);
    if (Store(session, local, localPath, part, control) && Replace(session, part, path)) return true;
    // Only a refusal leaves the session able to remove it; after a timeout or a cancel another
    // request would only wait again.
    const bool refused = session.Failure() == SftpFailure::Remote || session.Failure() == SftpFailure::Local;
    if (refused && ssh_is_connected(session.Ssh())) sftp_unlink(session.Sftp(), part.c_str());
    return false;
}

void SftpRemovePart(SftpSession& session, std::string_view remoteName) {
    if (!session.Sftp()) return;
    const std::string part = SplitSftpRemoteName(remoteName).Path() + std::string(kPartSuffix);
    sftp_unlink(session.Sftp(), part.c_str());
}

std::string SftpRemoteName::Path() const {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

SftpRemoteName SplitSftpRemoteName(std::string_view remoteName) {
    SftpRemoteName out;
    std::string_view folder;
    if (const auto join = remoteName.rfind("//"); join != std::string_view::npos) {
        folder = remoteName.substr(0, join);
        out.name = std::string(remoteName.substr(join + 2));
    } else if (const auto slash = remoteName.rfind('/'); slash != std::string_view::npos) {
        folder = remoteName.substr(0, slash == 0 ? 1 : slash);
        out.name = std::string(remoteName.substr(slash + 1));
    } else {
        out.name = std::string(remoteName);
    }
    // SFTP has no "~": a path not from the root is already from the login folder.
    if (folder == "~") folder = {};
    if (folder.substr(0, 2) == "~/") folder.remove_prefix(2);
    out.folder = CollapseSlashes(folder);
    while (out.folder.size() > 1 && out.folder.back() == '/') out.folder.pop_back();
    return out;
}

RemoteFolderState SftpTestFolder(const SftpTarget& target, const SshCredentials& credentials, std::string_view folder,
                                 std::string_view probeName, SftpOutcome& outcome) {
    SftpSession session;
    if (!session.Open(target, credentials)) {
        outcome = OutcomeOf(session);
        return RemoteFolderState::NotChecked;
    }
    outcome = {};
    sftp_session sftp = session.Sftp();
    const SftpRemoteName probe = SplitSftpRemoteName(std::string(folder) + "//" + std::string(probeName));
    if (!probe.folder.empty() && KindOf(sftp, probe.folder) != RemoteKind::Folder) return RemoteFolderState::Missing;
    const std::string path = probe.Path();
    RemoteFile file;
    // Exclusive: the probe never replaces a file that is already there.
    file.file = sftp_open(sftp, path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!file.file) {
        outcome.text = SftpErrorText(sftp, session.Ssh());
        return ssh_is_connected(session.Ssh()) ? RemoteFolderState::NotWritable : RemoteFolderState::NotChecked;
    }
    file.Close();
    sftp_unlink(sftp, path.c_str());
    return RemoteFolderState::Writable;
}

SftpOutcome SftpLoginTest(const SftpTarget& target, const SshCredentials& credentials) {
    SftpSession session;
    session.Open(target, credentials);
    return OutcomeOf(session);
}

SftpOutcome SftpUpload(const SftpTarget& target, const SshCredentials& credentials,
                       const std::filesystem::path& localPath, std::string_view remoteName) {
    SftpSession session;
    File local;
    // Opened before connecting, so a missing file leaves no empty remote file behind.
    if (!local.Open(localPath, File::Mode::Read)) {
        session.Fail(SftpFailure::Local, ToUtf8(FileErrorText(local.LastError(), FromUtf8(localPath.string()))));
        return OutcomeOf(session);
    }
    if (session.Open(target, credentials)) SftpStoreFile(session, local, localPath, remoteName, target.control);
    return OutcomeOf(session);
}

}  // namespace qtxfs
