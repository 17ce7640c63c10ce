#include "delivery/send_mail.h"

#include <postlark.h>

#include "delivery/mail_library_use.h"
#include "delivery/mail_request.h"

namespace qtxfs {

bool SendMail(const MailMessage& message, std::u16string& errorText, RunControl* control) {
    if (std::u16string refusal = MailMessageRefusal(message); !refusal.empty()) {
        errorText = std::move(refusal);
        return false;
    }
    const MailRequest request(message, control);
    MailCallResult result;
    if (PLK_SendMailRequest(&request.Get(), result.Get()) == 0) return true;
    errorText = result.ErrorText();
    return false;
}

}  // namespace qtxfs
