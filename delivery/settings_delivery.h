#pragma once
// The delivery channels' view of the configuration.
#include "config/settings.h"
#include "delivery/sub_file_deliverer.h"

namespace qtxfs {

// The e-mail, SMTP and FTP settings, and the refusal of each channel whose keys the last load of
// the configuration file refused, whose values hold U+0000, or whose stored password cannot be
// read (its key file missing or unreadable: "... the key file PATH is missing; the stored
// password cannot be read ..."). The clear FTP password is fetched from the settings only
// when an upload starts, so the settings must outlive the result.
DeliverySettings DeliverySettingsFrom(Settings& settings);

// The SMTP login and what the mail library trusts. The clear password is fetched from the
// settings only when a message is built, so the settings must outlive the result.
SmtpAccount SmtpAccountFrom(Settings& settings);

// The FTP channel's protocol and what it trusts.
FtpSecurity FtpSecurityFrom(const Settings& settings);

}  // namespace qtxfs
