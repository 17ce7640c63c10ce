#pragma once
// What happens to each written sub-file after the split closes it: it is packed into an
// archive, e-mailed and uploaded, each when chosen, in that order. Channel failures are shown
// in an "ERROR" box and never end the split.
#include <functional>
#include <string>

#include "delivery/ftp_client.h"
#include "delivery/sub_file_compressor.h"
#include "platform/bounded_text.h"

namespace qtxfs {

class Notifier;
class ProgressTarget;
class RunControl;

// The channels chosen for one split run.
struct DeliveryChoices {
    bool compress = false;
    int format = SubFileCompressor::kZip;
    int level = 5;
    std::u16string workingDirectory;
    bool email = false;
    bool ftp = false;
};

// The e-mail, SMTP and FTP settings the channels read.
struct DeliverySettings {
    std::u16string emailContents;
    std::u16string smtpServer;
    int smtpPort = 25;
    std::u16string emailSender;
    std::u16string emailRecipients;
    std::u16string emailSubject;
    bool emailHtml = false;
    std::u16string ftpServer;
    int ftpPort = 21;
    std::u16string ftpLogin;
    // Asked for the clear password only when an upload starts, so it is not kept for the run.
    std::function<std::u16string()> ftpPasswordPlain;
    std::u16string ftpRemotePath;
};

class SubFileDeliverer {
public:
    // Without settings, e-mail and FTP are skipped whatever the choices say.
    void Configure(const DeliveryChoices& choices, const DeliverySettings* settings);
    void SetNotifier(Notifier* notifier) { notifier_ = notifier; }
    void SetProgress(ProgressTarget* progress) { progress_ = progress; }
    void SetRunControl(RunControl* control);

    bool Active() const;

    // Delivers sub-file <outputDirectory>/<baseName>.<index>. The message text receives the
    // last e-mail error. Returns false only when the run was cancelled meanwhile.
    bool Deliver(std::u16string_view outputDirectory, std::u16string_view baseName, long long index,
                 MessageText& messageText);

private:
    void ShowError(std::u16string_view text);
    bool Cancelled() const;

    DeliveryChoices choices_;
    const DeliverySettings* settings_ = nullptr;
    Notifier* notifier_ = nullptr;
    ProgressTarget* progress_ = nullptr;
    RunControl* control_ = nullptr;
    SubFileCompressor compressor_;
    FtpClient ftp_;
};

}  // namespace qtxfs
