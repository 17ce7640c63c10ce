#pragma once
#include <cerrno>
#include <string>
#include <string_view>

namespace qtxfs {

// Not a system code: File::Open refuses a FIFO, device or socket as input with it, and
// SystemErrorText words it as such.
inline constexpr int kNotARegularFile = 0x7000;

// "ERROR: (%d) %s" with a system error code and the system's message for it. Without an argument it reports the calling
// thread's errno.
std::u16string SystemErrorText(int code);
std::u16string SystemErrorText();

// A failed system call, captured where it failed: the error number and what was being done.
// It becomes text only where the failure is shown, so nothing run in between can change the
// code first.
struct SystemError {
    int code = 0;
    const char* operation = "";  // "open", "write", ...

    // The calling thread's errno for the operation that just failed.
    static SystemError Now(const char* operation) { return {errno, operation}; }
    explicit operator bool() const { return code != 0; }
};

// The same "ERROR: (%d) %s" text for a captured failure.
std::u16string SystemErrorText(const SystemError& error);

// A failed call on one file, naming what was done and to which file, so a message box read
// without its context still says which file is meant: "ERROR: (%d) %s (OPERATION PATH)", the
// path in the form the user gave or was shown.
std::u16string FileErrorText(const SystemError& error, std::u16string_view path);

}  // namespace qtxfs
