#pragma once
// What one merge run carries between its steps; shared by the files that make up the run.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/digest/digest_thread.h"
#include "engine/merge/merge_job.h"
#include "engine/stopwatch.h"

namespace qtxfs {

struct MergeJob::RunState {
    // Windows read ahead of the digest thread at most (4 MiB).
    static constexpr std::size_t kWindowsInFlight = 8;

    RunState(std::uint32_t& readTime, std::uint32_t& writeTime) : read(readTime), write(writeTime) {}
    Stopwatch read;
    Stopwatch write;
    // With digests the windows go round a ring, so the digest thread can hash a window while
    // the next ones are copied; it stops before the ring goes.
    std::unique_ptr<std::uint8_t[]> ring;
    std::uint64_t windowNumber = 0;  // windows read so far
    std::unique_ptr<DigestThread> digests;
    RunControl* control = nullptr;
    const FileEntry* entry = nullptr;  // the sub-file being copied
    // Without digests nothing needs the bytes in this process, so the kernel copies them.
    bool kernelCopy = false;
    bool digestParts = false;
    bool digestOutput = false;
    std::vector<std::u16string> expectedParts;  // per entry, when verifying
    std::u16string expectedOutput;              // empty: the output is not checked
};

inline std::u16string Bracketed(std::u16string_view before, std::u16string_view path, std::u16string_view after) {
    std::u16string text(before);
    text.append(path);
    text.append(after);
    return text;
}

// Two spellings of one path, once made absolute with links resolved where they exist.
bool SamePathText(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qtxfs
