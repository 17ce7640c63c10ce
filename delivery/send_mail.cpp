#include "delivery/send_mail.h"

#include <postlark.h>

#include "delivery/mail_command_line.h"
#include "platform/run_control.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

int32_t StopWhenCancelled(void* context) {
    return static_cast<RunControl*>(context)->Checkpoint() ? 0 : 1;
}

// Hooks the run control into the library's network waits for the length of one send.
class CancelHook {
public:
    explicit CancelHook(RunControl* control) : active_(control != nullptr) {
        if (active_) PLK_SetCancelCheck(StopWhenCancelled, control);
    }
    ~CancelHook() {
        if (active_) PLK_SetCancelCheck(nullptr, nullptr);
    }
    CancelHook(const CancelHook&) = delete;
    CancelHook& operator=(const CancelHook&) = delete;

private:
    bool active_;
};

// The library's texts are ASCII but for the details, which echo the request (UTF-8) or the
// server's reply (any bytes).
std::u16string LibraryText(const std::string& bytes) {
    return ToUtf8(FromUtf8(bytes)) == bytes ? FromUtf8(bytes) : FromSingleByte(bytes);
}

}  // namespace

bool SendMail(const MailMessage& message, std::u16string& errorText, RunControl* control) {
    const MailCommandLine line = BuildMailCommandLine(message);
    if (!line.ok) {
        errorText = line.errorText;
        return false;
    }
    if (PLK_Initialize() < 0) return false;
    CancelHook hook(control);
    const int result = PLK_SendMailEx(line.line.c_str());
    if (result == 0) {
        PLK_Cleaup();
        return true;
    }
    char buffer[4096] = {};
    if (PLK_GetErrorMessage(result, buffer, sizeof buffer) == 0) errorText = LibraryText(buffer);
    PLK_Cleaup();
    return false;
}

}  // namespace qtxfs
