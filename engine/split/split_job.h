#pragma once
// The split job: what outlives a split or line count run. A run takes its request as one
// SplitOptions value; the job keeps the plan, the results (line count, digests) and the
// statistics that the page, the digest list and the performance statistics read afterwards.
// One object lives for the whole program; a worker thread runs it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/digest/digest_list.h"
#include "engine/split/split_options.h"
#include "engine/split/split_recovery.h"
#include "engine/split/split_results.h"
#include "engine/split/stale_sub_files.h"
#include "engine/split/sub_file_delivery.h"
#include "engine/split/sub_file_plan.h"
#include "platform/bounded_text.h"
#include "platform/name_lock.h"

namespace qtxfs {

class SplitJob {
public:
    // The step window offsets are aligned to, and the window: two steps.
    static constexpr std::int32_t kWindowStep = 64 * 1024;
    static constexpr std::uint32_t kWindowSize = 2 * kWindowStep;

    SplitJob();
    ~SplitJob();
    SplitJob(const SplitJob&) = delete;
    SplitJob& operator=(const SplitJob&) = delete;

    // The channels each written sub-file is handed to; null for none. Not owned; plugged in
    // once by whoever owns the delivery layer.
    void SetDelivery(SubFileDelivery* delivery) { delivery_ = delivery; }

    // A new input was picked: remembers its path and size (0 when it cannot be opened) and
    // forgets everything the previous input left (plan, line count, digests, statistics).
    void SetInputFile(std::u16string_view path);
    std::u16string_view InputPath() const { return inputPath_; }
    std::uint64_t GetInputSize() const { return inputSize_; }
    std::uint64_t GetViewSize() const { return kWindowSize; }

    // --- The plan ---
    // Builds the plan for the options' input, mode and size (a split by lines uses the line
    // count of the last count run). False when it stopped at the entry limit; the last error
    // text says so.
    bool BuildPlan(const SplitOptions& options);
    void ClearPlan() { plan_.Clear(); }
    std::uint32_t PlanCount() const { return plan_.Count(); }
    void SetEntrySelected(std::uint32_t index, bool selected) { plan_.SetSelected(index, selected); }
    bool IsEntrySelected(std::uint32_t index) const { return plan_.IsSelected(index); }
    const PathText* EntryName(std::uint32_t index) const { return plan_.Name(index); }
    const DigestTextField* EntryDigestText(std::uint32_t index) const { return plan_.DigestText(index); }
    const SubFilePlan& Plan() const { return plan_; }

    // --- Runs ---
    // Counts the lines or splits, as options.mode says, reporting to the context. False with
    // the last error text saying why, also when the run control cancelled it (WasCancelled).
    // Whatever the run opened is closed when it returns.
    // A split holds the name lock on the input's name in the output directory for its whole
    // length, refuses numbered files of an earlier split it would not replace (unless
    // options.replaceStale, which removes them first) and a file system without room for what
    // it writes, all before it writes. Each sub-file is written under a temporary name and
    // renamed when complete, so a final name never holds a short sub-file. An empty input
    // splits into nothing (EmptyInput).
    bool Run(const SplitOptions& options, const SplitRunContext& context = {});
    bool WasCancelled() const { return results_.cancelled; }

    // --- Runs over a stream (split_job_stream.cpp) ---
    // Counts or splits what the descriptor (standard input) gives, to its end, as Run counts or
    // splits a file. The stream cannot be measured first, so a split makes no plan, no recovery
    // data and no delivery (refused), checks no free space, and its sub-files and NAME.sha1
    // take options.inputPath's base name, while options.inputPath itself names the whole
    // stream, usually DIR/NAME, in the digest file. Numbered files or recovery files of NAME
    // already in the folder are refused, as it cannot tell beforehand which of them it would
    // replace; options.replaceStale removes those it did not replace once it is done.
    bool RunStream(const SplitOptions& options, int descriptor, const SplitRunContext& context = {});

    // The numbered files in the options' output directory that a split with these options (and
    // the plan's selection) would refuse as left by an earlier split, then the recovery files
    // under the input's name it would not write again. A split by lines needs the line count:
    // without one, it counts first. False when the folder cannot be read (the last error text
    // says why).
    bool FindStaleSubFiles(const SplitOptions& options, std::vector<std::u16string>& names);

    // --- What the last run left ---
    std::uint64_t GetLineCount() const { return results_.lineCount; }
    void ClearLineCount() {
        results_.lineCount = 0;
        results_.lineCountKnown = false;
    }
    // A count finished for this input (a file without any terminator counts 0 lines).
    bool LineCountKnown() const { return results_.lineCountKnown; }
    // The line count as grouped decimal text.
    std::u16string LineCountText() const;
    std::u16string_view OutputDirectory() const { return outputDirectory_; }
    std::u16string_view InputDigestText() const { return results_.inputDigestText; }
    std::u16string_view LastErrorText() const { return results_.errorText; }
    // The failed system call behind the last error text and its file, when there was one.
    SystemError LastSystemError() const { return results_.systemError; }
    std::u16string_view LastErrorPath() const { return results_.errorPath; }
    // What the delivery channels did with each sub-file the last split wrote.
    const std::vector<DeliveryResult>& Deliveries() const { return results_.deliveries; }
    // Why the last split's delivery record lacks lines, or empty.
    std::u16string_view DeliveryRecordError() const { return results_.deliveryRecordError; }
    // The sub-file the last run was writing when it stopped (cancelled or failed), or empty.
    std::u16string_view IncompleteSubFile() const { return results_.incompleteSubFile; }
    std::uint64_t FinishedSubFiles() const { return results_.finishedSubFiles; }
    bool EmptyInput() const { return results_.emptyInput; }
    bool RefusedStaleSubFiles() const { return results_.staleRefused; }
    const std::vector<std::u16string>& RemovedStaleSubFiles() const { return results_.removedStale; }
    const std::vector<std::u16string>& RemovedStaleRecoveryFiles() const { return results_.removedStaleRecovery; }
    // The recovery files the last split made (NAME.par2 first), with the size of their blocks
    // and how many recovery blocks they hold; empty when it made none.
    const std::vector<MadeRecoveryFile>& RecoveryFiles() const { return results_.recoveryFiles; }
    std::uint64_t RecoveryBlockSize() const { return results_.recoveryBlockSize; }
    std::uint32_t RecoveryBlocks() const { return results_.recoveryBlocks; }
    std::uint64_t BytesRead() const { return results_.bytesRead; }
    std::uint64_t BytesWritten() const { return results_.bytesWritten; }
    std::uint32_t ReadMilliseconds() const { return results_.readMilliseconds; }
    std::uint32_t WriteMilliseconds() const { return results_.writeMilliseconds; }

    // Digests of the sub-files written by the last split without a plan (with a plan they are
    // in its entries), in the order written.
    std::size_t SubFileDigestCount() const { return results_.subFileDigests.size(); }
    std::u16string SubFileDigestName(std::size_t index) const;
    std::u16string SubFileDigestText(std::size_t index) const;
    // The rows of the digest list: the input path and digest, then each plan entry's name and
    // digest, or, for a split without plan, each written sub-file the run kept a digest for.
    OwnedDigestList DigestRows() const;
    // Copies DigestRows() to the clipboard; on failure the last error text says why.
    bool CopyDigestsToClipboard(ClipboardSink& clipboard);

    // Empties input path, output directory and error text; zeroes line count and input size;
    // empties the plan and the digests.
    void ClearJob();
    // After a run has been looked at: forgets its error text. The line count, the input size,
    // the plan, the digests and the statistics stay.
    void ResetAfterRun() {
        results_.errorText.Clear();
        results_.systemError = {};
        results_.errorPath.clear();
    }

private:
    // The checks a split makes before it writes, lock taken: stale files, empty input, room.
    // False with the error text set; true with results_.emptyInput when there is nothing to do.
    bool PrepareOutput(const SplitOptions& options, const SplitRunContext& context, NameLock& lock);
    // The output folder exists and no other split or merge writes NAME there: the lock is held.
    bool LockOutputFolder(std::u16string_view directory, std::u16string_view name, NameLock& lock);
    // Removes a stale file of an earlier split; false with the error text set.
    bool RemoveStale(std::u16string_view directory, std::u16string_view name);
    // The number of sub-files of the options' cut; a split by lines counts first when it must.
    bool CountSubFiles(const SplitOptions& options, const SplitRunContext& context, std::uint64_t& count);
    // The most room the split takes on its file system at any moment, given the numbered files
    // already there (each sub-file is complete beside the one it replaces before it replaces
    // it); false when that cannot be told before the walk (some sub-files of a split by lines).
    bool SpaceNeeded(const SplitOptions& options, std::uint64_t count, const std::vector<NumberedFile>& files,
                     std::uint64_t& bytes) const;

    // --- Recovery data (split_recovery.cpp) ---
    // What the options' recovery data would be over count sub-files, as far as it can be told
    // before the split.
    RecoveryEstimate EstimateRecoveryOf(const SplitOptions& options, std::uint64_t count) const;
    // The recovery files under the input's name in the output directory that a split of count
    // sub-files would not write again; false with the error text set when the folder cannot be
    // read.
    bool FindStaleRecoveryFiles(const SplitOptions& options, std::uint64_t count, std::vector<std::u16string>& names);
    // Recovery data covers the whole series: a split of chosen sub-files needs the others on
    // disk already. False with the error text naming the first one missing.
    bool CheckSeriesForRecovery(const SplitOptions& options);
    // After the sub-files are written: NAME.par2 and its volumes over sub-files 1..N, their
    // digests, and the removal of earlier recovery files of the name this run did not write
    // again. False with the error text set, or cancelled.
    bool MakeRecoveryFiles(const SplitOptions& options, const SplitRunContext& context,
                           const std::vector<std::u16string>& replacedRecoveryFiles);

    // The numbered and recovery files of the stream's name an earlier split left: refused
    // unless options.replaceStale. False with the error text set.
    bool CheckStreamOutput(const SplitOptions& options, std::vector<NumberedFile>& numbered,
                           std::vector<std::u16string>& recovery);
    // After a stream split with options.replaceStale: removes what it did not replace.
    bool RemoveStaleAfterStream(const SplitOptions& options, const std::vector<NumberedFile>& numbered,
                                const std::vector<std::u16string>& recovery);

    // Writes DIR/NAME.sha1 after a split; false with the error text set.
    bool WriteDigestFileOf();
    // Starts the delivery of a split that chose a channel; false when there is none.
    bool BeginDelivery(const SplitOptions& options, const SplitRunContext& context);
    // Hands the recovery files and the digest file when asked, waits for the delivery to end
    // and keeps its results.
    void EndDelivery(bool handRecoveryFiles, bool handDigestFile);

    SubFilePlan plan_;
    SubFileDelivery* delivery_ = nullptr;
    PathText inputPath_;
    std::uint64_t inputSize_ = 0;
    PathText outputDirectory_;
    SplitResults results_;
    // Recovery files of an earlier split that PrepareOutput found and this split writes again;
    // those the recovery step then did not write go with the set they belonged to.
    std::vector<std::u16string> replacedRecoveryFiles_;
};

}  // namespace qtxfs
