#pragma once
// One split or line count of a stream (standard input): read once, in order, and never measured
// first. Its windows come from a ring the digest thread reads in place, as a file's do. A
// sub-file is begun only once a byte for it has arrived, so a stream that ends exactly at a
// cut leaves no empty sub-file behind, and each is written under a temporary name and renamed
// when complete, so a final name never holds a short sub-file.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/digest/digest_thread.h"
#include "engine/progress_target.h"
#include "engine/split/split_options.h"
#include "engine/split/split_results.h"
#include "engine/split/stream_input.h"
#include "engine/split/sub_file_delivery.h"
#include "engine/stopwatch.h"
#include "platform/file.h"

namespace qtxfs {

class StreamSplitRun {
public:
    static constexpr std::size_t kWindowSize = 128 * 1024;
    // Windows read ahead of the digest thread at most (4 MiB).
    static constexpr std::size_t kWindowsInFlight = 32;

    // options.inputPath names the sub-files (its base name) and options.outputDirectory holds
    // them; the descriptor stays the caller's.
    StreamSplitRun(const SplitOptions& options, int descriptor, const SplitRunContext& context, SplitResults& results);
    // A sub-file left unfinished goes with its temporary name.
    ~StreamSplitRun();
    StreamSplitRun(const StreamSplitRun&) = delete;
    StreamSplitRun& operator=(const StreamSplitRun&) = delete;

    // Counts the terminators to the stream's end, refusing an empty stream or one that looks
    // like UTF-16 as the count of a file does.
    bool CountLines();
    // Splits by size or by lines, as the options' mode says; an empty stream writes nothing
    // (results.emptyInput).
    bool Split();
    // The sub-file being written when the run stopped, or empty.
    const std::u16string& OpenSubFile() const { return openSubFile_; }

private:
    enum class Read { Window, End, Stopped };

    bool Fail(std::u16string_view text);
    bool Fail(const SystemError& error, std::u16string_view path);
    // The next window of the stream into the ring; Stopped on a failure (the error text set)
    // or a cancel (results.cancelled).
    Read ReadNextWindow();
    // The first bytes of a stream cut or counted by lines must not look like UTF-16.
    bool FirstWindowIsSingleByte();
    bool CreateSubFile(std::uint64_t number);
    bool WritePiece(const std::uint8_t* data, std::size_t length);
    bool CloseSubFile(std::uint64_t number);
    void DiscardSubFile();
    void KeepFinishedDigests();
    void ReportProgress(std::uint64_t part);

    const SplitOptions& options_;
    SplitRunContext context_;
    ProgressTarget noProgress_;
    ProgressTarget& progress_;
    SplitResults& results_;
    StreamInput input_;
    std::unique_ptr<std::uint8_t[]> ring_;
    std::size_t ringWindows_ = 1;
    const std::uint8_t* window_ = nullptr;
    std::size_t windowSize_ = 0;
    std::uint64_t windowNumber_ = 0;  // windows read so far
    File subFile_;
    std::u16string openSubFile_;     // the final name
    std::u16string openUnfinished_;  // the name it is written under
    Stopwatch readStopwatch_;
    Stopwatch writeStopwatch_;
    // After the ring: the thread reads its windows, so it stops before they go.
    std::unique_ptr<DigestThread> digests_;
};

}  // namespace qtxfs
