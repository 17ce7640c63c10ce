#pragma once
// One split or line count run: the resources it holds while it walks the input (the input's
// windows, the sub-file being written, the digests in progress, the stopwatches). It lives on
// the worker's stack for the length of SplitJob::Run and writes only the job's results and
// the plan's digests.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/digest/digest_thread.h"
#include "engine/digest/sha1.h"
#include "engine/progress_target.h"
#include "engine/split/split_options.h"
#include "engine/split/split_results.h"
#include "engine/split/sub_file_delivery.h"
#include "engine/split/sub_file_plan.h"
#include "engine/stopwatch.h"
#include "platform/file.h"
#include "platform/input_view.h"

namespace qtxfs {

class SplitRun {
public:
    // Bytes per window: two 64 KiB steps.
    static constexpr std::uint32_t kWindowSize = 2 * 64 * 1024;
    // Windows read ahead of the digest threads at most (4 MiB).
    static constexpr std::size_t kWindowsInFlight = 32;

    SplitRun(const SplitOptions& options, const SplitRunContext& context, SubFilePlan& plan, SubFileDelivery* delivery,
             SplitResults& results);
    // A sub-file left unfinished goes with its temporary name.
    ~SplitRun();
    SplitRun(const SplitRun&) = delete;
    SplitRun& operator=(const SplitRun&) = delete;

    bool CountLines();
    // Splits by size or by lines, as the options' mode says.
    bool Split();
    // The sub-file that was being written when the run stopped (its temporary file is removed
    // when the run goes), or empty.
    const std::u16string& OpenSubFile() const { return openSubFile_; }

private:
    bool Cancelled();
    bool Fail(std::u16string_view text);
    // A failed call on one file, which the text names.
    bool Fail(const SystemError& error, std::u16string_view path);
    // The window walk's opening steps shared by every run: open the input and learn its size.
    bool OpenInput(bool sequential);
    bool CreateView(std::size_t ring = 1);
    // The digests of a split are taken on a thread of its own while this one copies.
    void StartDigestThread();
    // Hands a piece of the window to the digests: the input's, and the sub-file's when it is written.
    void DigestPiece(const std::uint8_t* data, std::size_t length, bool written);
    // Places a mark after the window just read: the digest thread is past it once it has
    // hashed every piece of it.
    void MarkWindowEnd();
    // Keeps the digests finished so far: a sub-file's in the plan or the results, the input's
    // in the results.
    void KeepFinishedDigests();
    // The next window of the input (at most the window size at readOffset_), read offset and
    // byte count moved past it. False on a cancel or a failed read. On success the read
    // stopwatch is left running: the caller's work on the window counts as reading, and the
    // caller stops it.
    bool ReadNextWindow();
    void StartProgress();
    // Bytes of the input read so far, and the sub-file being written (0 for none: the line count).
    void ReportDetail(std::uint64_t part);
    // Sub-files the run will make when that is known before the walk, else 0.
    std::uint32_t PlannedParts() const;
    ProgressTarget& Progress() { return *progress_; }

    std::u16string SubFilePath(std::uint64_t number) const;
    std::u16string UnfinishedPath(std::uint64_t number) const;
    // Opens a fresh temporary file for sub-file number (a split by size reserves its bytes).
    // Refuses a final name that is the input itself, through a hard or symbolic link, or a
    // symbolic link at all, or a directory, before anything is written.
    bool CreateSubFile(std::uint64_t number);
    bool WritePiece(const std::uint8_t* data, std::size_t length);
    // Closes the temporary file and gives it the sub-file's name.
    bool CloseSubFile();
    // Closes and removes the temporary file of an unfinished sub-file.
    void DiscardSubFile();
    // The input must not have grown while it was read: its tail would be in no sub-file.
    bool InputKeptItsSize();
    // Runs after a sub-file is complete and closed: its digest, then the delivery steps.
    void CompleteSubFile(std::uint64_t number);
    // Sub-file number's digest as far as it is known, lower-case hex, or empty.
    std::u16string SubFileDigestText(std::uint64_t number) const;

    const SplitOptions& options_;
    SplitRunContext context_;
    ProgressTarget noProgress_;
    ProgressTarget* progress_;
    SubFilePlan& plan_;
    SubFileDelivery* delivery_;
    SplitResults& results_;

    File input_;
    FileIdentity inputIdentity_;
    InputView view_;
    std::uint64_t inputSize_ = 0;
    const std::uint8_t* window_ = nullptr;
    std::uint32_t windowSize_ = 0;
    std::uint64_t readOffset_ = 0;
    File subFile_;
    std::u16string openSubFile_;      // the final name
    std::u16string openUnfinished_;   // the name it is written under
    std::uint64_t windowNumber_ = 0;  // windows read so far
    Stopwatch readStopwatch_;
    Stopwatch writeStopwatch_;
    // After the view: the thread reads its buffers, so it stops before the buffers go.
    std::unique_ptr<DigestThread> digests_;
};

}  // namespace qtxfs
