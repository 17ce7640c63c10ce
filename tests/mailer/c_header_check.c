/* The public header must stay usable from C: this file only has to compile and link. */
#include "postlark.h"

int PostlarkCHeaderCheck(void);

int PostlarkCHeaderCheck(void) {
    MailSendData data = {0};
    data.Version = PLK_MAIL_SEND_DATA_VERSION;
    data.Flags = PLK_FLAG_HTML_BODY;
    return PLK_SendMail("localhost", 25, "helo", &data) == PLK_E_NO_BODY_FILE ? 0 : 1;
}
