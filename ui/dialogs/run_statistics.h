#pragma once
// What the statistics dialog shows of the last run, and the texts it shows for it.
#include <QString>
#include <array>
#include <cstdint>

namespace qtxfs::ui {

struct RunStatistics {
    QString path;                // the split's input or the merge's output
    std::uint64_t fileSize = 0;  // input size, or the merge's bytes written
    std::uint64_t bytesRead = 0;
    std::uint32_t readMilliseconds = 0;
    std::uint64_t bytesWritten = 0;
    std::uint32_t writeMilliseconds = 0;
};

// Bytes per second, rounded down; with no time measured the byte count itself.
std::uint64_t ByteRate(std::uint64_t bytes, std::uint32_t milliseconds);

// The nine field texts in the order of the fields 5403 to 5411.
std::array<QString, 9> StatisticsTexts(const RunStatistics& statistics);

}  // namespace qtxfs::ui
