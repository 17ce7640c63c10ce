#include "delivery/sub_file_deliverer.h"

#include "delivery/email_body_file.h"
#include "delivery/send_mail.h"
#include "delivery/sub_file_names.h"
#include "engine/notifier.h"
#include "engine/progress_target.h"
#include "platform/file.h"
#include "platform/run_control.h"

namespace qtxfs {

void SubFileDeliverer::Configure(const DeliveryChoices& choices, const DeliverySettings* settings) {
    choices_ = choices;
    settings_ = settings;
}

void SubFileDeliverer::SetRunControl(RunControl* control) {
    control_ = control;
    compressor_.SetRunControl(control);
    ftp_.SetRunControl(control);
}

bool SubFileDeliverer::Active() const {
    return choices_.compress || (settings_ && (choices_.email || choices_.ftp));
}

bool SubFileDeliverer::Cancelled() const { return control_ && control_->IsCancelled(); }

void SubFileDeliverer::ShowError(std::u16string_view text) {
    if (notifier_) notifier_->ShowBox(u"ERROR", text, BoxIcon::Error);
}

bool SubFileDeliverer::Deliver(std::u16string_view outputDirectory, std::u16string_view baseName, long long index,
                               MessageText& messageText) {
    const SubFileNames names = MakeSubFileNames(outputDirectory, baseName, index, choices_.compress, choices_.format,
                                                settings_ ? std::u16string_view(settings_->ftpRemotePath) : u"");
    std::u16string delivered = names.subFile;

    if (choices_.compress) {
        if (progress_) progress_->Show(u"Compressing file ...");
        compressor_.ClearFiles();
        compressor_.AddInputFile(names.subFile);
        compressor_.SetArchivePath(names.archive);
        compressor_.SetFormat(choices_.format);
        compressor_.SetLevel(choices_.level);
        compressor_.SetWorkingDirectory(choices_.workingDirectory);
        compressor_.SetShowProgress(false);
        if (!compressor_.Compress()) {
            if (Cancelled()) return false;
            // The archive does not exist, so there is nothing to send in its place.
            ShowError(compressor_.LastErrorText());
            return !Cancelled();
        }
        delivered = names.archive;
    }
    if (Cancelled()) return false;

    if (choices_.email && settings_) {
        if (progress_) progress_->Show(u"Sending sub-file via email ...");
        messageText.Clear();
        if (!WriteBodyFile(names.bodyFile, settings_->emailContents)) {
            ShowError(u"Failed to process email contents.");
        } else {
            MailMessage message;
            message.server = settings_->smtpServer;
            message.port = settings_->smtpPort;
            message.sender = settings_->emailSender;
            message.recipients = settings_->emailRecipients;
            message.subject = settings_->emailSubject;
            message.bodyFile = names.bodyFile;
            message.attachment = delivered;
            message.isHtml = settings_->emailHtml;
            std::u16string error;
            const bool sent = SendMail(message, error, control_);
            if (!sent) {
                messageText = error;
                if (!Cancelled()) ShowError(messageText.View());
            }
        }
        DeleteFile(ToFsPath(names.bodyFile));
        if (Cancelled()) return false;
    }

    if (choices_.ftp && settings_) {
        if (progress_) progress_->Show(u"Transfering sub-file to remote server ...");
        ftp_.SetServer(settings_->ftpServer);
        ftp_.SetPort(settings_->ftpPort);
        ftp_.SetUser(settings_->ftpLogin);
        if (settings_->ftpPasswordPlain) {
            std::u16string password = settings_->ftpPasswordPlain();
            ftp_.SetPassword(password);
            std::fill(password.begin(), password.end(), u'\0');
        }
        bool uploaded = false;
        if (ftp_.Open()) uploaded = ftp_.Upload(delivered, names.remoteName);
        std::u16string error;
        if (!uploaded) error = std::u16string(ftp_.TransferErrorText());
        ftp_.Close();
        if (Cancelled()) return false;
        if (!uploaded) {
            if (error.empty()) error = u"Failed to start the FTP transfer.";
            ShowError(u"Failed to transfer " + names.remoteName + u" to the FTP server.\n" + error);
        }
    }
    return !Cancelled();
}

}  // namespace qtxfs
