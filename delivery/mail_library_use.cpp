#include "delivery/mail_library_use.h"

#include <postlark.h>

#include <chrono>
#include <mutex>

#include "platform/run_control.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

std::timed_mutex& LibraryMutex() {
    static std::timed_mutex mutex;
    return mutex;
}

// As often as the library itself looks at a cancel while it waits for the network.
constexpr std::chrono::milliseconds kCancelSlice{200};

int32_t StopWhenCancelled(void* context) { return static_cast<RunControl*>(context)->Checkpoint() ? 0 : 1; }

}  // namespace

MailLibraryTurn::MailLibraryTurn(RunControl* control) {
    while (!(held_ = LibraryMutex().try_lock_for(kCancelSlice))) {
        if (control && control->IsCancelled()) return;
    }
}

MailLibraryTurn::~MailLibraryTurn() {
    if (held_) LibraryMutex().unlock();
}

MailCancelHook::MailCancelHook(RunControl* control) : active_(control != nullptr) {
    if (active_) PLK_SetCancelCheck(StopWhenCancelled, control);
}

MailCancelHook::~MailCancelHook() {
    if (active_) PLK_SetCancelCheck(nullptr, nullptr);
}

std::u16string MailLibraryErrorText(std::int32_t code) {
    char buffer[4096] = {};
    if (PLK_GetErrorMessage(code, buffer, sizeof buffer) != 0) return {};
    // ASCII but for the details, which echo the request (UTF-8) or the server's reply (any bytes).
    const std::string bytes(buffer);
    return ToUtf8(FromUtf8(bytes)) == bytes ? FromUtf8(bytes) : FromSingleByte(bytes);
}

}  // namespace qtxfs
