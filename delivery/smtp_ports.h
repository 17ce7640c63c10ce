#pragma once
// The port numbers SMTP servers usually listen on for each transport security.
namespace qtxfs {

// 25 without security, 587 for STARTTLS (submission), 465 for TLS from the first byte.
int UsualSmtpPort(int security);

// The port to show once the user picks a security: the new mode's usual number when the port
// holds another mode's usual number, else the port as it is (a port the user chose stays).
int SmtpPortForSecurity(int port, int security);

}  // namespace qtxfs
