/*
 * Turns the raw counters of a run into the texts shown for it: sizes, times and the two rates
 * derived from them. StatisticsTexts sends each byte count through Size and each time through
 * Elapsed, and has ByteRate work out the rates first.
 */
#include "ui/dialogs/run_statistics.h"

#include <limits>

#include "engine/text_forms.h"

namespace qtxfs::ui {

namespace {
// SizeText gets a signed count, so a size above the signed 64-bit maximum is shown as that maximum
// instead of turning negative.
QString Size(std::uint64_t bytes) {
    const auto capped = bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                            ? std::numeric_limits<std::int64_t>::max()
                            : static_cast<std::int64_t>(bytes);
    return QString::fromStdU16String(SizeText(capped));
}
QString Elapsed(std::uint64_t milliseconds) { return QString::fromStdU16String(ElapsedTimeText(milliseconds)); }
}  // namespace

std::uint64_t ByteRate(std::uint64_t bytes, std::uint32_t milliseconds) {
    if (milliseconds == 0) return bytes;
    // Wide product: bytes * 1000 leaves 64 bits past about 18 PB.
    const unsigned __int128 rate = static_cast<unsigned __int128>(bytes) * 1000u / milliseconds;
    // 1500 bytes in 400 ms give 3750; a rate that no longer fits 64 bits is held at the largest
    // value.
    return rate > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                            : static_cast<std::uint64_t>(rate);
}

std::array<QString, 9> StatisticsTexts(const RunStatistics& s) {
    // The stopwatches are 32-bit tick counts; their sum is kept in 32 bits as well.
    const std::uint32_t total = s.readMilliseconds + s.writeMilliseconds;
    return {s.path,
            Size(s.fileSize),
            Size(s.bytesRead),
            Elapsed(s.readMilliseconds),
            Size(ByteRate(s.bytesRead, s.readMilliseconds)),
            Size(s.bytesWritten),
            Elapsed(s.writeMilliseconds),
            Size(ByteRate(s.bytesWritten, s.writeMilliseconds)),
            Elapsed(total)};
}

}  // namespace qtxfs::ui
