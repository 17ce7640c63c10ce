#include "engine/split/stream_split_run.h"

#include <algorithm>
#include <cerrno>

#include "engine/split/byte_scan.h"
#include "engine/split/code_set_test.h"
#include "engine/split/split_input.h"
#include "engine/split/sub_file_plan.h"
#include "platform/run_control.h"
#include "platform/system_error.h"

namespace qtxfs {
namespace {
constexpr std::u16string_view kSplittingText = u"Splitting standard input ...";
constexpr std::u16string_view kCountingText = u"Counting the lines of standard input ...";
}  // namespace

StreamSplitRun::StreamSplitRun(const SplitOptions& options, int descriptor, const SplitRunContext& context,
                               SplitResults& results)
    : options_(options),
      context_(context),
      progress_(context.progress ? *context.progress : noProgress_),
      results_(results),
      input_(descriptor, context.control),
      readStopwatch_(results.readMilliseconds),
      writeStopwatch_(results.writeMilliseconds) {}

StreamSplitRun::~StreamSplitRun() { DiscardSubFile(); }

bool StreamSplitRun::Fail(std::u16string_view text) {
    results_.errorText = text;
    return false;
}

bool StreamSplitRun::Fail(const SystemError& error, std::u16string_view path) {
    results_.systemError = error;
    results_.errorPath = path;
    return Fail(FileErrorText(error, path));
}

StreamSplitRun::Read StreamSplitRun::ReadNextWindow() {
    if (context_.control != nullptr && !context_.control->Checkpoint()) {
        results_.cancelled = true;
        return Read::Stopped;
    }
    readStopwatch_.Start();
    // The slot this window goes into must have been hashed.
    if (++windowNumber_ > ringWindows_ && digests_) digests_->WaitPassed(windowNumber_ - ringWindows_);
    std::uint8_t* slot = ring_.get() + ((windowNumber_ - 1) % ringWindows_) * kWindowSize;
    std::size_t count = 0;
    const StreamInput::Result result = input_.Fill(slot, kWindowSize, count);
    readStopwatch_.Stop();
    switch (result) {
        case StreamInput::Result::Data: break;
        case StreamInput::Result::End: return Read::End;
        case StreamInput::Result::Cancelled: results_.cancelled = true; return Read::Stopped;
        case StreamInput::Result::Failed: Fail(input_.LastError(), kStandardInputName); return Read::Stopped;
    }
    window_ = slot;
    windowSize_ = count;
    results_.bytesRead += count;
    return Read::Window;
}

bool StreamSplitRun::FirstWindowIsSingleByte() {
    if (windowNumber_ != 1 || !LooksLikeUtf16(window_, std::min<std::size_t>(windowSize_, 4))) return true;
    return Fail(kNotSingleByteText);
}

void StreamSplitRun::ReportProgress(std::uint64_t part) {
    ProgressDetail detail;
    detail.bytesDone = results_.bytesRead;
    detail.part = static_cast<std::uint32_t>(std::min<std::uint64_t>(part, UINT32_MAX));
    progress_.Detail(detail);
}

bool StreamSplitRun::CountLines() {
    ring_.reset(new std::uint8_t[kWindowSize]);
    ringWindows_ = 1;
    const std::uint8_t terminator = options_.TerminatorByte();
    results_.lineCount = 0;
    progress_.Show(kCountingText);
    for (;;) {
        const Read read = ReadNextWindow();
        if (read == Read::Stopped) return false;
        if (read == Read::End) break;
        if (!FirstWindowIsSingleByte()) return false;
        results_.lineCount += CountByte(window_, windowSize_, terminator);
        ReportProgress(0);
    }
    progress_.Clear();
    // An empty stream is refused as an empty file is.
    if (windowNumber_ == 1) return Fail(kNotSingleByteText);
    return true;
}

bool StreamSplitRun::CreateSubFile(std::uint64_t number) {
    const std::u16string_view name = BaseName(options_.inputPath);
    std::u16string path = InDirectory(options_.outputDirectory, SubFileName(name, number));
    // The sub-file replaces its name in one step at the end, which would replace a link rather
    // than write through it: a name that leads elsewhere is refused as the split of a file
    // refuses it.
    switch (KindOfName(ToFsPath(path))) {
        case NameKind::SymbolicLink:
            return Fail(u"The sub-file [" + path + u"] is a symbolic link, which is not written through.");
        case NameKind::Directory: return Fail(SystemError{EISDIR, "open"}, path);
        default: break;
    }
    std::u16string unfinished = InDirectory(options_.outputDirectory, UnfinishedSubFileName(name, number));
    // A leftover of a run that was killed goes first: the file is always a fresh one.
    if (!DeleteFile(ToFsPath(unfinished)) && errno != ENOENT) return Fail(SystemError::Now("delete"), unfinished);
    if (!subFile_.Open(std::u16string_view(unfinished), File::Mode::CreateNew))
        return Fail(subFile_.LastError(), unfinished);
    openSubFile_ = std::move(path);
    openUnfinished_ = std::move(unfinished);
    return true;
}

bool StreamSplitRun::WritePiece(const std::uint8_t* data, std::size_t length) {
    writeStopwatch_.Start();
    const bool ok = subFile_.WriteAll(data, length);
    writeStopwatch_.Stop();
    if (!ok) return Fail(subFile_.LastError(), openUnfinished_);
    results_.bytesWritten += length;
    return true;
}

bool StreamSplitRun::CloseSubFile(std::uint64_t number) {
    // A failed close can be a lost write (a full disk on a network file system).
    if (!subFile_.Close()) return Fail(subFile_.LastError(), openUnfinished_);
    if (!RenameFile(ToFsPath(openUnfinished_), ToFsPath(openSubFile_)))
        return Fail(SystemError::Now("rename"), openSubFile_);
    openSubFile_.clear();
    openUnfinished_.clear();
    ++results_.finishedSubFiles;
    if (digests_ && options_.digestSubFiles) digests_->Finish(DigestStreams::Part, number);
    return true;
}

void StreamSplitRun::DiscardSubFile() {
    if (openUnfinished_.empty()) return;
    subFile_.Close();
    DeleteFile(ToFsPath(openUnfinished_));
    openUnfinished_.clear();
}

void StreamSplitRun::KeepFinishedDigests() {
    if (!digests_) return;
    for (const DigestThread::Finished& done : digests_->TakeFinished()) {
        if (done.stream == DigestStreams::Whole)
            results_.inputDigestText = DigestText(done.digest);
        else
            results_.subFileDigests.push_back({done.tag, done.digest});
    }
}

bool StreamSplitRun::Split() {
    if (options_.subFileSize == 0) return Fail(SystemErrorText(EINVAL));
    const bool byLines = options_.mode == SplitMode::SplitByLines;
    const std::uint64_t perSubFile = options_.subFileSize;  // bytes or terminators
    const std::uint8_t terminator = options_.TerminatorByte();
    const bool digests = options_.digestInput || options_.digestSubFiles;
    ringWindows_ = digests ? kWindowsInFlight : 1;
    ring_.reset(new std::uint8_t[ringWindows_ * kWindowSize]);
    if (digests) digests_ = std::make_unique<DigestThread>();
    const DigestStreams both = StreamsFor(options_.digestInput, options_.digestSubFiles);

    progress_.Show(kSplittingText);
    std::uint64_t number = 1;
    std::uint64_t filled = 0;  // bytes or terminators sub-file `number` holds so far
    for (;;) {
        const Read read = ReadNextWindow();
        if (read == Read::Stopped) return false;
        if (read == Read::End) break;
        if (byLines && !FirstWindowIsSingleByte()) return false;
        std::size_t at = 0;
        while (at < windowSize_) {
            if (openUnfinished_.empty()) {
                // Each sub-file ends at a checkpoint: a cancel stops before the next one begins.
                if (number > 1 && context_.control != nullptr && !context_.control->Checkpoint()) {
                    results_.cancelled = true;
                    return false;
                }
                if (!CreateSubFile(number)) return false;
            }
            const std::size_t available = windowSize_ - at;
            const WindowPiece cut = NextWindowPiece(window_ + at, available, byLines, terminator, perSubFile, filled);
            const std::size_t piece = cut.length;
            const bool complete = cut.completes;
            if (digests_) digests_->Update(both, window_ + at, piece);
            if (!WritePiece(window_ + at, piece)) return false;
            at += piece;
            if (!complete) continue;
            if (!CloseSubFile(number)) return false;
            filled = 0;
            ++number;
        }
        if (digests_) digests_->Mark(windowNumber_);
        ReportProgress(openUnfinished_.empty() ? number - 1 : number);
    }
    window_ = nullptr;
    if (!openUnfinished_.empty() && !CloseSubFile(number)) return false;
    results_.emptyInput = results_.bytesRead == 0;
    if (digests_ && options_.digestInput) digests_->Finish(DigestStreams::Whole, 0);
    KeepFinishedDigests();
    digests_.reset();
    progress_.Clear();
    return true;
}

}  // namespace qtxfs
