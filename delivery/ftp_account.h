#pragma once
// What the FTP channel reads from the settings to reach its server and log in.
#include <functional>
#include <string>

#include "delivery/ftp_security.h"

namespace qtxfs {

struct FtpAccount {
    std::u16string server;
    int port = 21;
    std::u16string login;
    // Asked for the clear password only when a connection starts, so it is not kept for the run.
    std::function<std::u16string()> passwordPlain;
    // SFTP: the key file's passphrase, asked for the same way.
    std::function<std::u16string()> sshKeyPassphrasePlain;
    std::u16string remotePath;
    FtpSecurity security;
};

}  // namespace qtxfs
