#pragma once
// A server name as it goes on the wire: DNS and the servers' certificates know only ASCII, so a
// name in another script travels in its IDNA form ("ftp.xn--e1afmkfd.xn--p1ai").
#include <string>
#include <string_view>

namespace qtxfs {

struct HostName {
    std::string ascii;     // the name to connect to; empty when refused
    std::u16string error;  // why the name was refused; empty when it was taken
};

// An ASCII name (a host name or an address literal) is taken as it is; a name beyond ASCII is
// IDNA-encoded (IDNA 2008, Unicode normalisation first) or refused with the reason, never cut.
// A name holding U+0000 is refused: it would end the name early in a C string.
HostName AsciiHostName(std::u16string_view name);

}  // namespace qtxfs
