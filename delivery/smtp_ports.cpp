#include "delivery/smtp_ports.h"

#include <initializer_list>

namespace qtxfs {

int UsualSmtpPort(int security) { return security == 1 ? 587 : security == 2 ? 465 : 25; }

int SmtpPortForSecurity(int port, int security) {
    for (int mode : {0, 1, 2}) {
        if (port == UsualSmtpPort(mode)) return UsualSmtpPort(security);
    }
    return port;
}

}  // namespace qtxfs
