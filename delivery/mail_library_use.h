#pragma once
// The outcome of one call into the Postlark mail library, as text for the user.
#include <postlark.h>

#include <array>
#include <cstdint>
#include <string>

namespace qtxfs {

// Room for the library's result of one call.
class MailCallResult {
public:
    MailCallResult();
    MailCallResult(const MailCallResult&) = delete;
    MailCallResult& operator=(const MailCallResult&) = delete;
    PLK_CallResult* Get() { return &result_; }
    // The library's text for the code and the detail of the call; never empty.
    std::u16string ErrorText() const;

private:
    std::array<char, 4096> detail_{};
    PLK_CallResult result_{};
};

// The library's text for the code, with the detail that came with it: the code, the table's
// message and the detail, one a line. A code the library does not know is named as such.
std::u16string MailLibraryErrorText(std::int32_t code, const std::string& detail);

}  // namespace qtxfs
