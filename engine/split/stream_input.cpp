#include "engine/split/stream_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "engine/digest/sha1.h"

namespace qtxfs {
namespace {
// How long a read waits for data before it asks the control again.
constexpr int kCancelPollMilliseconds = 200;
}  // namespace

StreamInput::Result StreamInput::WaitReadable() {
    if (control_ == nullptr) return Result::Data;
    for (;;) {
        if (!control_->Checkpoint()) return Result::Cancelled;
        pollfd wanted{descriptor_, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, kCancelPollMilliseconds);
        if (ready > 0) return Result::Data;  // data, an end or an error: the read tells which
        if (ready < 0 && errno != EINTR) {
            error_ = SystemError::Now("poll");
            return Result::Failed;
        }
    }
}

StreamInput::Result StreamInput::Fill(std::uint8_t* buffer, std::size_t length, std::size_t& count) {
    count = 0;
    // A pipe hands its data over in pieces as small as the writer's: the window is filled up,
    // so that where a cut falls never depends on how the writer wrote.
    while (count < length && !ended_) {
        if (const Result waited = WaitReadable(); waited != Result::Data) return waited;
        const ssize_t n = ::read(descriptor_, buffer + count, length - count);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            error_ = SystemError::Now("read");
            return Result::Failed;
        }
        if (n == 0) ended_ = true;
        count += static_cast<std::size_t>(n);
        bytesRead_ += static_cast<std::uint64_t>(n);
    }
    return count > 0 ? Result::Data : Result::End;
}

bool DigestStream(int descriptor, RunControl* control, std::u16string& digestText, std::u16string& errorText) {
    constexpr std::size_t kBuffer = 256 * 1024;
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBuffer]);
    StreamInput input(descriptor, control);
    Sha1Context context;
    Sha1Init(context);
    for (;;) {
        std::size_t count = 0;
        switch (input.Fill(buffer.get(), kBuffer, count)) {
            case StreamInput::Result::Data:
                Sha1Update(context, buffer.get(), static_cast<std::uint32_t>(count));
                continue;
            case StreamInput::Result::End: break;
            case StreamInput::Result::Cancelled: errorText.clear(); return false;
            case StreamInput::Result::Failed:
                errorText = FileErrorText(input.LastError(), kStandardInputName);
                return false;
        }
        break;
    }
    Sha1Digest digest;
    Sha1Final(context, digest);
    digestText = DigestText(digest);
    return true;
}

}  // namespace qtxfs
