#include "delivery/mail_library_use.h"

#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

// Details echo the request (UTF-8) or the server's reply (any bytes).
std::u16string FromLibraryText(const std::string& bytes) {
    return ToUtf8(FromUtf8(bytes)) == bytes ? FromUtf8(bytes) : FromSingleByte(bytes);
}

}  // namespace

MailCallResult::MailCallResult() {
    result_.Detail = detail_.data();
    result_.DetailSize = static_cast<int32_t>(detail_.size());
}

std::u16string MailCallResult::ErrorText() const { return MailLibraryErrorText(result_.Code, detail_.data()); }

std::u16string MailLibraryErrorText(std::int32_t code, const std::string& detail) {
    char message[512] = {};
    if (PLK_GetErrorText(code, message, sizeof message) != 0) {
        std::u16string text = u"The mail library gave an unknown code " + Ascii(std::to_string(code)) + u".";
        if (!detail.empty()) text += u"\n" + FromLibraryText(detail);
        return text;
    }
    return FromLibraryText("Error code    = " + std::to_string(code) + "\nError message = \"" + message +
                           "\"\nError info    = \"" + detail + "\"\n");
}

}  // namespace qtxfs
