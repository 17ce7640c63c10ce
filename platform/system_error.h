#pragma once
#include <string>

namespace qtxfs {

// Not a system code: File::Open refuses a FIFO, device or socket as input with it, and
// SystemErrorText words it as such.
inline constexpr int kNotARegularFile = 0x7000;

// "ERROR: (%d) %s" with a system error code and the system's message for it, cut to 1,023
// characters. Without an argument it reports the calling thread's errno.
std::u16string SystemErrorText(int code);
std::u16string SystemErrorText();

}  // namespace qtxfs
