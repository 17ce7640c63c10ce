#include "delivery/send_mail.h"

#include <postlark.h>

#include "delivery/mail_library_use.h"
#include "delivery/mail_request.h"

namespace qtxfs {

bool SendMail(const MailMessage& message, std::u16string& errorText, RunControl* control, std::int32_t* libraryCode) {
    if (libraryCode) *libraryCode = 0;
    if (std::u16string refusal = MailMessageRefusal(message); !refusal.empty()) {
        errorText = std::move(refusal);
        return false;
    }
    const MailRequest request(message, control);
    if (!request.Refusal().empty()) {
        errorText = request.Refusal();
        return false;
    }
    MailCallResult result;
    const std::int32_t code = PLK_SendMailRequest(&request.Get(), result.Get());
    if (libraryCode) *libraryCode = code;
    if (code == 0) return true;
    errorText = result.ErrorText();
    return false;
}

}  // namespace qtxfs
