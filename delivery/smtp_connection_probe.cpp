#include "delivery/smtp_connection_probe.h"

#include <postlark.h>

#include "delivery/mail_library_use.h"
#include "delivery/mail_request.h"

namespace qtxfs {

bool ProbeSmtpConnection(std::u16string_view server, int port, const SmtpAccount& account, std::u16string& errorText,
                         RunControl* control) {
    const MailRequest request(server, port, account, control);
    MailCallResult result;
    if (PLK_TestConnectionRequest(&request.Get(), result.Get()) == 0) return true;
    errorText = result.ErrorText();
    return false;
}

}  // namespace qtxfs
