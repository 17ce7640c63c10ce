#include "delivery/send_mail.h"

#include <postlark.h>

#include "delivery/mail_command_line.h"
#include "delivery/mail_library_use.h"

namespace qtxfs {

bool SendMail(const MailMessage& message, std::u16string& errorText, RunControl* control) {
    const MailCommandLine line = BuildMailCommandLine(message);
    if (!line.ok) {
        errorText = line.errorText;
        return false;
    }
    MailLibraryTurn turn(control);
    if (!turn.Held()) {
        errorText = u"Cancelled while the mail library was busy; nothing was sent.";
        return false;
    }
    if (PLK_Initialize() < 0) return false;
    MailCancelHook hook(control);
    const int result = PLK_SendMailEx(line.line.c_str());
    if (result == 0) {
        PLK_Cleaup();
        return true;
    }
    if (std::u16string text = MailLibraryErrorText(result); !text.empty()) errorText = std::move(text);
    PLK_Cleaup();
    return false;
}

}  // namespace qtxfs
