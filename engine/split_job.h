#pragma once
// The split job: everything a line count or a split needs (input, output directory, how the
// sub-files are cut, what happens to each finished sub-file, the plan) and the statistics the
// last run leaves behind. One object lives for the whole program; a worker thread runs it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/digest_list.h"
#include "engine/progress_target.h"
#include "engine/sha1.h"
#include "engine/split_mode.h"
#include "engine/stopwatch.h"
#include "engine/sub_file_plan.h"
#include "platform/bounded_text.h"
#include "platform/file.h"
#include "platform/input_view.h"

namespace qtxfs {

class Settings;
class SubFileDelivery;
class RunControl;
class Notifier;

class SplitJob {
public:
    // The mapping granularity the windows are aligned to, and the window: twice that.
    static constexpr std::int32_t kAllocationGranularity = 64 * 1024;
    static constexpr std::uint32_t kWindowSize = 2 * kAllocationGranularity;

    SplitJob();
    ~SplitJob();
    SplitJob(const SplitJob&) = delete;
    SplitJob& operator=(const SplitJob&) = delete;

    // --- What the split page fills in ---
    // Also learns the size (0 when the file cannot be opened), empties the input digest and
    // zeroes the statistics.
    void SetInputFile(std::u16string_view path);
    void SetOutputDirectory(std::u16string_view path);
    void SetInputDigestText(std::u16string_view text) { inputDigestText_ = text; }
    void SetMode(SplitMode mode) { mode_ = mode; }
    SplitMode GetMode() const { return mode_; }
    // Bytes or lines per sub-file, as the mode says.
    void SetSubFileSize(std::uint64_t size) { subFileSize_ = size; }
    std::uint64_t GetSubFileSize() const { return subFileSize_; }
    // 0 carriage return, 1 line feed, 2 carriage return + line feed; above 2 is stored as 2.
    void SetLineTerminator(std::uint32_t value) { lineTerminator_ = value > 2 ? 2 : value; }
    std::uint32_t GetLineTerminator() const { return lineTerminator_; }
    void SetHashInput(bool on) { hashInput_ = on; }
    void SetHashSubFiles(bool on) { hashSubFiles_ = on; }
    bool GetHashInput() const { return hashInput_; }
    bool GetHashSubFiles() const { return hashSubFiles_; }
    void SetCompression(bool on, std::uint32_t format, std::uint32_t level, std::u16string_view directory);
    void SetEmailSubFiles(bool on) { emailSubFiles_ = on; }
    void SetFtpSubFiles(bool on) { ftpSubFiles_ = on; }
    void SetSettings(const Settings* settings) { settings_ = settings; }
    // Where the next run reports progress; null for none. Not owned.
    void SetProgressTarget(ProgressTarget* target) { progress_ = target ? target : &noProgress_; }

    // --- What the worker sets for a run (not owned) ---
    void SetRunControl(RunControl* control) { runControl_ = control; }
    void SetNotifier(Notifier* notifier) { notifier_ = notifier; }
    // The per-sub-file delivery steps; null until the delivery channels are plugged in.
    void SetDelivery(SubFileDelivery* delivery) { delivery_ = delivery; }

    // --- Read access ---
    std::uint64_t GetLineCount() const { return lineCount_; }
    void ClearLineCount() { lineCount_ = 0; }
    // Formats the line count into the line count text and returns it.
    std::u16string_view LineCountText();
    std::uint64_t GetInputSize() const { return inputSize_; }
    std::uint64_t GetViewSize() const { return 2ull * static_cast<std::uint64_t>(allocationGranularity_); }
    std::u16string_view InputPath() const { return inputPath_; }
    std::u16string_view OutputDirectory() const { return outputDirectory_; }
    std::u16string_view InputDigestText() const { return inputDigestText_; }
    std::u16string_view GetMessage() const { return messageText_; }
    std::uint64_t BytesRead() const { return bytesRead_; }
    std::uint64_t BytesWritten() const { return bytesWritten_; }
    std::uint32_t ReadMilliseconds() const { return readMilliseconds_; }
    std::uint32_t WriteMilliseconds() const { return writeMilliseconds_; }
    bool GetCompress() const { return compress_; }
    std::uint32_t GetCompressionFormat() const { return compressionFormat_; }
    std::uint32_t GetCompressionLevel() const { return compressionLevel_; }
    std::u16string_view CompressionDirectory() const { return compressionDirectory_; }
    bool GetEmailSubFiles() const { return emailSubFiles_; }
    bool GetFtpSubFiles() const { return ftpSubFiles_; }
    const Settings* GetSettings() const { return settings_; }
    ProgressTarget& Progress() { return *progress_; }
    // Lets a delivery step leave its error text where the worker shows it.
    void SetMessage(std::u16string_view text) { messageText_ = text; }

    // --- The plan ---
    void BuildPlan();
    void ClearPlan() { plan_.Clear(); }
    std::uint32_t PlanCount() const { return plan_.Count(); }
    void SetEntrySelected(std::uint32_t index, bool selected) { plan_.SetSelected(index, selected); }
    bool IsEntrySelected(std::uint32_t index) const { return plan_.IsSelected(index); }
    const PathText* EntryName(std::uint32_t index) const { return plan_.Name(index); }
    const DigestTextField* EntryDigestText(std::uint32_t index) const { return plan_.DigestText(index); }
    bool IsWritten(std::uint64_t number) const { return plan_.IsWritten(number); }
    const SubFilePlan& Plan() const { return plan_; }

    // Digests of the sub-files written by the last split without a plan (with a plan they are
    // in its entries), in the order written.
    std::size_t SubFileDigestCount() const { return subFileDigests_.size(); }
    // The rows of the digest list: the input path and digest, then each plan entry's name and
    // digest, or, for a split without plan, each written sub-file the run kept a digest for.
    OwnedDigestList DigestRows() const;
    // Copies DigestRows() to the clipboard; on failure the message text says why.
    bool CopyDigestsToClipboard(ClipboardSink& clipboard);
    std::u16string SubFileDigestName(std::size_t index) const;
    std::u16string SubFileDigestText(std::size_t index) const;

    // --- Runs ---
    // Runs the mode. False with the message text saying why, also when the run control
    // cancelled it (WasCancelled tells).
    bool Run();
    bool CountLines();
    bool SplitBySize();
    bool SplitByLines();
    bool WasCancelled() const { return cancelled_; }

    // Empties input path, output directory and message; zeroes line count, input size and
    // sub-file size; empties the plan.
    void ClearJob();
    // Releases what a run left held and prepares for the next one; keeps the line count, the
    // input size, the plan, the digests and the statistics.
    void ResetAfterRun();

private:
    struct SubFileDigest {
        std::uint64_t number;
        Sha1Digest digest;
    };
    std::uint8_t TerminatorByte() const { return lineTerminator_ == 0 ? 13 : 10; }
    void ReleaseRunResources();
    bool PathsFit() const;
    // The window walk's opening steps shared by every run: open the input and learn its size.
    bool OpenInput(bool sequential);
    bool MapInput();
    bool MapWindow();
    bool Cancelled();
    // The next window of the input (at most kWindowSize bytes at readOffset_), read offset and
    // byte count moved past it. False on a cancel or a failed mapping. On success the read
    // stopwatch is left running: the caller's work on the window counts as reading, and the
    // caller stops it.
    bool ReadNextWindow();
    void FailWithSystemError();
    bool RunSplit(bool byLines);
    std::u16string SubFilePath(std::uint64_t number) const;
    bool CreateSubFile(std::uint64_t number);
    bool WritePiece(const std::uint8_t* data, std::size_t length, Sha1Context& digest);
    bool CloseSubFile();
    // Runs after a sub-file is complete and closed: its digest, then the delivery steps.
    void CompleteSubFile(std::uint64_t number, Sha1Context& digest);
    bool InputEndsWithoutTerminator() const;

    // Run resources.
    File inputFile_;
    InputView inputView_;               // the input's windows ("mapping" and "current view")
    const std::uint8_t* currentView_ = nullptr;
    File currentSubFile_;
    std::int32_t allocationGranularity_ = kAllocationGranularity;
    std::uint32_t viewSize_ = kWindowSize;

    PathText inputPath_;
    PathText outputDirectory_;
    DigestTextField inputDigestText_;
    MessageText messageText_;
    SizeTextField lineCountText_;
    std::uint64_t lineCount_ = 0;
    std::uint64_t inputSize_ = 0;
    std::uint32_t lineTerminator_ = 2;
    std::uint64_t readOffset_ = 0;
    std::uint64_t subFileSize_ = 1;
    SplitMode mode_ = SplitMode::CountLines;
    bool hashInput_ = false;
    bool hashSubFiles_ = false;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t bytesWritten_ = 0;
    std::uint32_t readMilliseconds_ = 0;
    std::uint32_t writeMilliseconds_ = 0;
    SubFilePlan plan_;
    ProgressTarget noProgress_;
    ProgressTarget* progress_ = &noProgress_;
    bool compress_ = false;
    std::uint32_t compressionFormat_ = 0;
    std::uint32_t compressionLevel_ = 5;
    PathText compressionDirectory_;
    bool emailSubFiles_ = false;
    bool ftpSubFiles_ = false;
    const Settings* settings_ = nullptr;

    SubFileDelivery* delivery_ = nullptr;
    RunControl* runControl_ = nullptr;
    Notifier* notifier_ = nullptr;
    bool cancelled_ = false;
    // A path longer than its field was given; the run refuses it rather than use a cut path.
    bool inputPathCut_ = false;
    bool outputPathCut_ = false;
    std::vector<SubFileDigest> subFileDigests_;
    Stopwatch readStopwatch_{readMilliseconds_};
    Stopwatch writeStopwatch_{writeMilliseconds_};
};

}  // namespace qtxfs
