#include "delivery/sub_file_deliverer.h"

#include <algorithm>

#include "delivery/email_body_file.h"
#include "delivery/send_mail.h"
#include "engine/notifier.h"
#include "engine/progress_target.h"
#include "platform/file.h"
#include "platform/run_control.h"

namespace qtxfs {

void SubFileDeliverer::Configure(const DeliveryChoices& choices, const DeliverySettings* settings) {
    choices_ = choices;
    settings_ = settings;
}

bool SubFileDeliverer::Cancelled(const Delivery& delivery) {
    return delivery.context.control && delivery.context.control->IsCancelled();
}

void SubFileDeliverer::ShowError(const Delivery& delivery, std::u16string_view text) const {
    if (delivery.context.notifier) delivery.context.notifier->ShowBox(u"ERROR", text, BoxIcon::Error);
}

void SubFileDeliverer::ShowActivity(const Delivery& delivery, std::u16string_view text) const {
    if (delivery.context.progress) delivery.context.progress->Show(text);
}

std::u16string SubFileDeliverer::Deliver(const FinishedSubFile& subFile, const SplitRunContext& context) {
    Delivery delivery{
        MakeSubFileNames(subFile.directory, subFile.inputName, subFile.number, choices_.compress, choices_.format,
                         settings_ ? std::u16string_view(settings_->ftpRemotePath) : u""),
        {},
        context,
        {}};
    delivery.sent = delivery.names.subFile;
    compressor_.SetRunControl(context.control);
    ftp_.SetRunControl(context.control);
    if (Compress(delivery) && Mail(delivery)) Upload(delivery);
    return delivery.mailError;
}

bool SubFileDeliverer::Compress(Delivery& delivery) {
    if (!choices_.compress) return !Cancelled(delivery);
    ShowActivity(delivery, u"Compressing file ...");
    compressor_.ClearFiles();
    compressor_.AddInputFile(delivery.names.subFile);
    compressor_.SetArchivePath(delivery.names.archive);
    compressor_.SetFormat(choices_.format);
    compressor_.SetLevel(choices_.level);
    compressor_.SetWorkingDirectory(choices_.workingDirectory);
    compressor_.SetShowProgress(false);
    if (!compressor_.Compress()) {
        // The archive does not exist, so there is nothing to send in its place.
        if (!Cancelled(delivery)) ShowError(delivery, compressor_.LastErrorText());
        return false;
    }
    delivery.sent = delivery.names.archive;
    return !Cancelled(delivery);
}

bool SubFileDeliverer::Mail(Delivery& delivery) {
    if (!choices_.email || !settings_) return true;
    ShowActivity(delivery, u"Sending sub-file via email ...");
    const std::u16string& bodyFile = delivery.names.bodyFile;
    if (!WriteBodyFile(bodyFile, settings_->emailContents)) {
        ShowError(delivery, u"Failed to process email contents.");
    } else {
        MailMessage message;
        message.server = settings_->smtpServer;
        message.port = settings_->smtpPort;
        message.sender = settings_->emailSender;
        message.recipients = settings_->emailRecipients;
        message.subject = settings_->emailSubject;
        message.bodyFile = bodyFile;
        message.attachment = delivery.sent;
        message.isHtml = settings_->emailHtml;
        message.account = settings_->smtpAccount;
        std::u16string error;
        if (!SendMail(message, error, delivery.context.control)) {
            delivery.mailError = MessageText(error).Str();
            if (!Cancelled(delivery)) ShowError(delivery, delivery.mailError);
        }
    }
    DeleteFile(ToFsPath(bodyFile));
    return !Cancelled(delivery);
}

bool SubFileDeliverer::Upload(Delivery& delivery) {
    if (!choices_.ftp || !settings_) return true;
    ShowActivity(delivery, u"Transfering sub-file to remote server ...");
    ftp_.SetServer(settings_->ftpServer);
    ftp_.SetPort(settings_->ftpPort);
    ftp_.SetSecurity(settings_->ftpSecurity);
    ftp_.SetUser(settings_->ftpLogin);
    if (settings_->ftpPasswordPlain) {
        std::u16string password = settings_->ftpPasswordPlain();
        ftp_.SetPassword(password);
        std::fill(password.begin(), password.end(), u'\0');
    }
    bool uploaded = false;
    if (ftp_.Open()) uploaded = ftp_.Upload(delivery.sent, delivery.names.remoteName);
    std::u16string error;
    if (!uploaded) error = std::u16string(ftp_.TransferErrorText());
    ftp_.Close();
    if (Cancelled(delivery)) return false;
    if (!uploaded) {
        if (error.empty()) error = u"Failed to start the FTP transfer.";
        ShowError(delivery, u"Failed to transfer " + delivery.names.remoteName + u" to the FTP server.\n" + error);
    }
    return true;
}

}  // namespace qtxfs
