#pragma once
// An input read once from its start to its end through a descriptor that may not seek: a pipe,
// a terminal or a file handed over as standard input. Its size is known only at its end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/run_control.h"
#include "platform/system_error.h"

namespace qtxfs {

// How texts name standard input.
inline constexpr std::u16string_view kStandardInputName = u"standard input";

class StreamInput {
public:
    enum class Result { Data, End, Cancelled, Failed };

    // The descriptor stays the caller's. While the stream has nothing to give, the control is
    // asked now and then whether the run was cancelled; no control, no asking.
    explicit StreamInput(int descriptor, RunControl* control = nullptr) : descriptor_(descriptor), control_(control) {}

    // Fills buffer with up to length bytes, fewer only when the stream ends: Data with count set
    // (at least one byte), End once nothing is left, Failed with LastError.
    Result Fill(std::uint8_t* buffer, std::size_t length, std::size_t& count);
    SystemError LastError() const { return error_; }
    std::uint64_t BytesRead() const { return bytesRead_; }

private:
    // Waits until the descriptor has something to read or the run is cancelled.
    Result WaitReadable();

    int descriptor_;
    RunControl* control_;
    SystemError error_;
    std::uint64_t bytesRead_ = 0;
    bool ended_ = false;
};

// The SHA-1 of everything the descriptor gives, as digest text; false with the error text
// naming kStandardInputName, or on a cancel (empty error text).
bool DigestStream(int descriptor, RunControl* control, std::u16string& digestText, std::u16string& errorText);

}  // namespace qtxfs
