#pragma once
// Stores a local file on an SFTP server. The remote name is "<folder>//<name>" as the sub-file
// names put it: a folder starting with "/" is taken from the server's root, any other (and
// "~/...") from the login folder, an empty one is the login folder itself. Missing folders are
// created level by level; "." and ".." go to the server as written. The run control is
// checked between blocks, so a pause holds the transfer and a cancel ends it.
#include <filesystem>
#include <string>
#include <string_view>

#include "delivery/sftp_session.h"

namespace qtxfs {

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

// Connects and logs in only.
SftpOutcome SftpLoginTest(const SftpTarget& target, const SshCredentials& credentials);
SftpOutcome SftpUpload(const SftpTarget& target, const SshCredentials& credentials,
                       const std::filesystem::path& localPath, std::string_view remoteName);

}  // namespace qtxfs
