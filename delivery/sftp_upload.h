#pragma once
// Stores a local file on an SFTP server. The remote name is "<folder>//<name>" as the sub-file
// names put it: a folder starting with "/" is taken from the server's root, any other (and
// "~/...") from the login folder, an empty one is the login folder itself. Missing folders are
// created level by level; "." and ".." go to the server as written. The run control is
// checked between blocks, so a pause holds the transfer and a cancel ends it.
#include <filesystem>
#include <string>
#include <string_view>

#include "delivery/remote_folder_state.h"
#include "delivery/sftp_session.h"

namespace qtxfs {

class File;
class RunControl;

struct SftpRemoteName {
    std::string folder;  // "" for the login folder, "/" for the root, no doubled or trailing "/"
    std::string name;
    // The path as the server is asked for it.
    std::string Path() const;
};
SftpRemoteName SplitSftpRemoteName(std::string_view remoteName);

struct SftpOutcome {
    SftpFailure failure = SftpFailure::None;
    SshAuthFailure authFailure = SshAuthFailure::None;
    std::string text;
    std::string offeredHostKey;
    std::string matchedHostKeys;
    bool Ok() const { return failure == SftpFailure::None; }
};

// Connects, logs in and checks the folder ("" is the login folder): that it exists, and that an
// empty file stored there under probeName can be made (it is removed again at once). The
// outcome tells why when the connection or login failed (state NotChecked).
RemoteFolderState SftpTestFolder(const SftpTarget& target, const SshCredentials& credentials, std::string_view folder,
                                 std::string_view probeName, SftpOutcome& outcome);
// Connects and logs in only.
SftpOutcome SftpLoginTest(const SftpTarget& target, const SshCredentials& credentials);
// Connects, stores the file (as SftpStoreFile does) and disconnects.
SftpOutcome SftpUpload(const SftpTarget& target, const SshCredentials& credentials,
                       const std::filesystem::path& localPath, std::string_view remoteName);
SftpOutcome OutcomeOf(const SftpSession& session);

// Stores an opened local file over a session that stays open for the next file. The data goes
// to "<name>.part" and is renamed to the name once complete, replacing an older copy, so a
// transfer cut off at any point leaves no partial file under the name. A failure removes the
// ".part" when the session still works.
bool SftpStoreFile(SftpSession& session, File& local, const std::filesystem::path& localPath,
                   std::string_view remoteName, RunControl* control);
// Removes what a failed store left under "<name>.part"; a refusal is ignored.
void SftpRemovePart(SftpSession& session, std::string_view remoteName);

}  // namespace qtxfs
