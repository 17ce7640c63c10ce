#include "delivery/host_name.h"

#include <idn2.h>

#include <algorithm>
#include <memory>

#include "platform/text_conversion.h"

namespace qtxfs {

HostName AsciiHostName(std::u16string_view name) {
    HostName host;
    const std::u16string shown(name);
    if (name.find(u'\0') != std::u16string_view::npos) {
        host.error = u"The server name \"" + shown + u"\" holds the character U+0000.";
        return host;
    }
    if (std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; })) {
        host.ascii = ToUtf8(name);
        return host;
    }
    char* encoded = nullptr;
    const int rc = idn2_to_ascii_8z(ToUtf8(name).c_str(), &encoded, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    const std::unique_ptr<char, decltype(&idn2_free)> owned(encoded, &idn2_free);
    if (rc != IDN2_OK || encoded == nullptr) {
        host.error = u"The server name \"" + shown + u"\" is not a valid international domain name (" +
                     FromUtf8(idn2_strerror(rc)) + u").";
        return host;
    }
    host.ascii = encoded;
    return host;
}

}  // namespace qtxfs
