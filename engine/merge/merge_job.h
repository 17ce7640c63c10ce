#pragma once
// The merge job: the ordered sub-files to join, the output file, the run options, and what the
// last run left behind (digests, counters, times). One lives for the whole program; the merge
// page edits it, a worker thread runs it, the digest list and statistics read it afterwards.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/clipboard_sink.h"
#include "engine/digest/digest_file.h"
#include "engine/digest/digest_list.h"
#include "engine/file_entry.h"
#include "engine/progress_target.h"
#include "platform/bounded_text.h"
#include "platform/file.h"
#include "platform/run_control.h"
#include "platform/system_error.h"

namespace qtxfs {

class MergeOutput;
class MergeWriteBack;
class NameLock;

class MergeJob {
public:
    // Mapping alignment of the platform; a run moves data in windows of 8 of these.
    static constexpr std::uint32_t kGranularity = 64 * 1024;
    static constexpr std::uint32_t kWindowSize = 8 * kGranularity;

    MergeJob();
    ~MergeJob();
    MergeJob(const MergeJob&) = delete;
    MergeJob& operator=(const MergeJob&) = delete;

    // The list. Paths compare as exact text: adding a listed path again changes nothing.
    void AddFile(std::u16string_view path);
    void RemoveFile(std::u16string_view path);
    // Moves the entry at from to the position to; the others keep their order.
    void MoveEntry(std::size_t from, std::size_t to);
    std::size_t EntryCount() const { return entries_.size(); }
    std::optional<std::u16string_view> EntryPath(std::size_t index) const;
    std::optional<std::u16string_view> EntryDigestText(std::size_t index) const;
    std::optional<std::u16string_view> EntrySizeText(std::size_t index) const;
    const std::vector<FileEntry>& Entries() const { return entries_; }

    // Also forgets the output digest of the last run.
    void SetOutputPath(std::u16string_view path);
    // The next runs write to this open descriptor (standard output), which stays the caller's,
    // instead of the output path, which then only names it in texts; -1 goes back to the path.
    void SetOutputDescriptor(int descriptor) { outputDescriptor_ = descriptor; }
    std::u16string_view OutputPath() const { return outputPath_; }
    std::u16string_view OutputDigest() const { return outputDigest_; }
    std::u16string_view LastErrorText() const { return errorText_; }
    // The failed system call behind the last error text and its file, when there was one.
    SystemError LastSystemError() const { return systemError_; }
    std::u16string_view LastErrorPath() const { return errorPath_; }
    // The sub-file that failed the last run by being missing or not matching its digest: one
    // that recovery files could rebuild. Empty when the run failed otherwise or succeeded.
    std::u16string_view LastBrokenPart() const { return brokenPart_; }

    // Where the next run reports progress (only the bar: Start, Step, Clear); none = nowhere.
    void SetProgressTarget(ProgressTarget* target) { progress_ = target; }
    void SetSubFileDigests(bool on) { subFileDigests_ = on; }
    void SetOutputDigest(bool on) { outputDigestOn_ = on; }
    void SetDeleteSubFiles(bool on) { deleteSubFiles_ = on; }
    bool SubFileDigests() const { return subFileDigests_; }
    bool OutputDigestOn() const { return outputDigestOn_; }
    bool DeleteSubFiles() const { return deleteSubFiles_; }

    // Counters and stopwatch totals of the last run.
    std::uint64_t BytesRead() const { return bytesRead_; }
    std::uint64_t BytesWritten() const { return bytesWritten_; }
    std::uint32_t ReadTime() const { return readTime_; }
    std::uint32_t WriteTime() const { return writeTime_; }
    std::int64_t TotalSize() const { return totalSize_; }

    // Digests the next runs must find: each sub-file must match the one line of the digest file
    // naming the same file, and every line must name a sub-file, except the whole file's line
    // (named as the output or as the stem of the sub-files' numbered names), which the output
    // must then match. Anything else is refused, naming the lines, before anything is written.
    void SetExpectedDigests(DigestFileContents contents) { expected_ = std::move(contents); }
    void ClearExpectedDigests() { expected_.reset(); }
    bool Verifying() const { return expected_.has_value(); }

    // Concatenates the sub-files, in list order, into the output file; false with LastErrorText()
    // on failure. The output is written under a temporary name and takes the output name only
    // when complete: a failed or cancelled run leaves an earlier file of that name untouched,
    // and a run killed on the way leaves its temporary for the next run of that output to
    // remove. A link is followed to the file it leads to, which is the one replaced. A device,
    // a FIFO or a descriptor is written straight through instead, and what a failed run sent
    // there stays sent (StreamedBytes). While it runs, no other split or merge writes the
    // output's name in its folder (a run that finds one doing so fails). With a control, the run
    // stops at the next window or sub-file once it is cancelled (returning false, nothing more written or deleted) and
    // waits there while it is paused. A cancel that comes while the sub-files are being deleted only stops the
    // deleting.
    bool Run(RunControl* control = nullptr);
    // Sub-files the last run deleted, and whether a cancel stopped the deleting (the run still
    // succeeded: the output was complete and on disk before the first deletion).
    std::size_t DeletedCount() const { return deletedCount_; }
    // Bytes the last run wrote straight through to a device, FIFO or descriptor.
    std::uint64_t StreamedBytes() const { return streamedBytes_; }
    // Temporary files of earlier runs into the same output, killed before they could finish,
    // that the last run removed.
    const std::vector<std::u16string>& RemovedLeftovers() const { return removedLeftovers_; }
    bool DeletionStopped() const { return deletionStopped_; }
    const std::vector<std::u16string>& DeletedPaths() const { return deletedPaths_; }
    // The sub-files the last run failed to delete, one text each naming the file and why.
    const std::vector<std::u16string>& FailedDeletions() const { return failedDeletions_; }
    // Limits deleting to sub-files inside folder (or below it); a sub-file elsewhere is kept and
    // counted as a failed deletion. Empty: no limit, the user named every sub-file.
    void SetDeletionFolder(std::filesystem::path folder) { deletionFolder_ = std::move(folder); }
    // Called after each deletion attempt with the sub-file's path; lets a test cancel between files.
    // Drops the entries whose files the last run deleted. Their digests stay in DigestRows()
    // until the list changes or the next run starts: the user needs them most just then.
    void RemoveDeletedEntries();
    void SetAfterDeleteHook(std::function<void(std::u16string_view)> hook) { afterDelete_ = std::move(hook); }
    // Releases whatever a failed or stopped run still holds, clears the progress bar and
    // forgets it. The list, texts, options and counters stay for the dialogs.
    void Reset();

    // The head row (output path and digest) and one row per entry; after RemoveDeletedEntries,
    // the rows of the last run, the deleted sub-files' included.
    DigestList DigestRows() const;
    bool CopyDigestsToClipboard(ClipboardSink& clipboard);

private:
    struct RunState;

    bool Fail(std::u16string_view text);
    // A failed call on one file, which the text names.
    bool Fail(const SystemError& error, std::u16string_view path);
    // A sub-file that cannot be opened, in the text that has always said so.
    bool FailToOpen(const SystemError& error, std::u16string_view path);
    bool ResolveOutput(MergeOutput& output);
    // Locks the output's name in its folder and removes what killed runs into it left there.
    bool ClaimOutputName(const MergeOutput& output, NameLock& lock);
    // Measures the sub-files; their identities come back sorted.
    bool MeasureSubFiles(std::vector<std::uint64_t>& sizes, std::vector<FileIdentity>& identities);
    bool OutputIsASubFile(FileIdentity output, const std::vector<FileIdentity>& subFiles);
    bool ResolveExpectedDigests(RunState& state);
    bool CreateOutput(MergeOutput& output, RunControl* control);
    bool RunInto(MergeOutput& output, NameLock& lock, RunControl* control);
    // Adds to the error text what a failed run into a stream has sent already.
    void TellWhatWasStreamed();
    // Where the next chunk is read to: the one window, or with digests the next of the ring.
    std::uint8_t* NextWindow(RunState& state);
    bool MergeEntry(FileEntry& entry, std::uint64_t measuredSize, RunState& state);
    bool PlaceChunk(const std::uint8_t* data, std::uint64_t sourceOffset, RunState& state);
    bool WritePiece(const std::uint8_t* data, std::uint64_t sourceOffset, std::uint32_t length, std::uint64_t position,
                    RunState& state);
    void OpenNextOutputWindow();
    void DeleteSubFiles(RunControl* control);
    void ReleaseFiles();
    ProgressTarget& Progress();

    // Files a run holds; released at once when no longer needed, and by Reset.
    File inputFile_;
    File outputFile_;
    std::unique_ptr<std::uint8_t[]> window_;
    std::unique_ptr<MergeWriteBack> writeBack_;  // while the output is open

    std::uint32_t chunkLength_ = 0;
    std::uint32_t viewRemaining_ = 0;  // free bytes in the current output window; 0 = none
    PathText outputPath_;
    MessageText errorText_;
    SystemError systemError_;
    std::u16string errorPath_;
    std::u16string brokenPart_;
    DigestTextField outputDigest_;
    std::int64_t subFileRemaining_ = 0;
    std::int64_t totalSize_ = 0;
    std::int64_t inputOffset_ = 0;
    std::int64_t outputOffset_ = 0;  // file offset of the next output window
    std::vector<FileEntry> entries_;
    std::unordered_set<std::u16string> listed_;  // the entries' paths, for AddFile
    int outputDescriptor_ = -1;
    bool streaming_ = false;  // the run writes in order, with no temporary
    std::uint64_t streamedBytes_ = 0;
    std::vector<std::u16string> removedLeftovers_;
    ProgressTarget* progress_ = nullptr;
    bool subFileDigests_ = false;
    bool outputDigestOn_ = false;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t bytesWritten_ = 0;
    std::uint32_t readTime_ = 0;
    std::uint32_t writeTime_ = 0;
    bool deleteSubFiles_ = false;
    std::size_t deletedCount_ = 0;
    bool deletionStopped_ = false;
    std::vector<std::u16string> deletedPaths_;
    std::vector<std::u16string> failedDeletions_;
    std::filesystem::path deletionFolder_;
    std::optional<DigestFileContents> expected_;
    // The last run's rows, kept when its deleted sub-files left the list.
    std::optional<OwnedDigestList> lastRunRows_;
    std::function<void(std::u16string_view)> afterDelete_;
};

}  // namespace qtxfs
