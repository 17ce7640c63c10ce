#include "engine/split_job.h"

#include <cerrno>

#include "engine/text_forms.h"
#include "platform/run_control.h"
#include "platform/system_error.h"

namespace qtxfs {

SplitJob::SplitJob() = default;
SplitJob::~SplitJob() = default;

void SplitJob::SetInputFile(std::u16string_view path) {
    inputPath_ = path;
    inputPathCut_ = path.size() > PathText::kMaxLength;
    File file;
    const std::int64_t size = file.Open(inputPath_.View(), File::Mode::Read) ? file.Size() : -1;
    inputSize_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    inputDigestText_.Clear();
    bytesRead_ = bytesWritten_ = 0;
    readMilliseconds_ = writeMilliseconds_ = 0;
}

void SplitJob::SetOutputDirectory(std::u16string_view path) {
    outputDirectory_ = path;
    outputPathCut_ = path.size() > PathText::kMaxLength;
}

void SplitJob::SetCompression(bool on, std::uint32_t format, std::uint32_t level, std::u16string_view directory) {
    compress_ = on;
    compressionFormat_ = format;
    compressionLevel_ = level;
    compressionDirectory_ = directory;
}

std::u16string_view SplitJob::LineCountText() {
    lineCountText_ = GroupedDecimalText(static_cast<std::int64_t>(lineCount_));
    return lineCountText_;
}

std::u16string SplitJob::SubFileDigestName(std::size_t index) const {
    if (index >= subFileDigests_.size()) return {};
    return SubFileName(BaseName(inputPath_), subFileDigests_[index].number);
}

std::u16string SplitJob::SubFileDigestText(std::size_t index) const {
    if (index >= subFileDigests_.size()) return {};
    return DigestText(subFileDigests_[index].digest);
}

void SplitJob::BuildPlan() {
    if (subFileSize_ == 0) return;
    if (mode_ == SplitMode::CountLines) {
        plan_.Clear();
        return;
    }
    const std::uint64_t total = mode_ == SplitMode::SplitBySize ? inputSize_ : lineCount_;
    if (total == 0) return;
    std::uint64_t count = total / subFileSize_ + (total % subFileSize_ != 0 ? 1 : 0);
    // A last line without terminator after a full sub-file is a sub-file of its own, and the
    // plan must list it or a split with the plan would drop it.
    if (mode_ == SplitMode::SplitByLines && total % subFileSize_ == 0 && InputEndsWithoutTerminator()) ++count;
    if (count == 0) count = 1;
    if (!plan_.Build(BaseName(inputPath_), count)) messageText_ = u"Maximum number of Sub-Files exceeded.";
}

bool SplitJob::InputEndsWithoutTerminator() const {
    File file;
    if (!file.Open(inputPath_.View(), File::Mode::Read)) return false;
    const std::int64_t size = file.Size();
    if (size <= 0) return false;
    std::uint8_t last = 0;
    if (file.ReadAt(&last, 1, static_cast<std::uint64_t>(size - 1)) != 1) return false;
    return last != TerminatorByte();
}

bool SplitJob::Run() {
    cancelled_ = false;
    switch (mode_) {
        case SplitMode::CountLines: return CountLines();
        case SplitMode::SplitBySize: return SplitBySize();
        case SplitMode::SplitByLines: return SplitByLines();
    }
    return false;
}

void SplitJob::ClearJob() {
    inputPath_.Clear();
    outputDirectory_.Clear();
    messageText_.Clear();
    inputPathCut_ = outputPathCut_ = false;
    lineCount_ = 0;
    inputSize_ = 0;
    subFileSize_ = 0;
    plan_.Clear();
    subFileDigests_.clear();
}

void SplitJob::ReleaseRunResources() {
    inputFile_.Close();
    currentSubFile_.Close();
    currentView_ = nullptr;
    inputView_.Close();
}

void SplitJob::ResetAfterRun() {
    ReleaseRunResources();
    lineCountText_.Clear();
    messageText_.Clear();
    viewSize_ = static_cast<std::uint32_t>(GetViewSize());
    readOffset_ = 0;
    mode_ = SplitMode::CountLines;
    progress_->Clear();
    progress_ = &noProgress_;
    runControl_ = nullptr;
    notifier_ = nullptr;
}

// --- The window walk shared by every run ---

void SplitJob::FailWithSystemError() { messageText_ = SystemErrorText(); }

bool SplitJob::PathsFit() const { return !inputPathCut_ && !outputPathCut_; }

bool SplitJob::Cancelled() {
    if (runControl_ == nullptr || runControl_->Checkpoint()) return false;
    cancelled_ = true;
    return true;
}

bool SplitJob::OpenInput(bool sequential) {
    if (!PathsFit()) {
        messageText_ = SystemErrorText(ENAMETOOLONG);
        return false;
    }
    if (!inputFile_.Open(inputPath_.View(), File::Mode::Read)) {
        FailWithSystemError();
        return false;
    }
    if (sequential) inputFile_.AdviseSequential();
    return true;
}

bool SplitJob::MapInput() {
    const std::int64_t size = inputFile_.Size();
    if (size < 0) {
        FailWithSystemError();
        inputFile_.Close();
        return false;
    }
    inputSize_ = static_cast<std::uint64_t>(size);
    // The view takes the descriptor over: closing the input leaves its contents reachable.
    if (!inputView_.Create(std::move(inputFile_), inputSize_, kWindowSize)) {
        FailWithSystemError();
        inputFile_.Close();
        return false;
    }
    return true;
}

bool SplitJob::MapWindow() {
    currentView_ = nullptr;
    inputView_.Release();
    switch (inputView_.Map(readOffset_, viewSize_)) {
        case InputView::MapResult::Ok:
            currentView_ = inputView_.Data();
            return true;
        case InputView::MapResult::SystemError:
            FailWithSystemError();
            return false;
        case InputView::MapResult::Shrunk:
            messageText_ = u"The input file became shorter while it was being read.";
            return false;
    }
    return false;
}

bool SplitJob::ReadNextWindow() {
    if (Cancelled()) return false;
    const std::uint64_t left = inputSize_ - readOffset_;
    viewSize_ = left < kWindowSize ? static_cast<std::uint32_t>(left) : kWindowSize;
    readStopwatch_.Toggle();
    if (!MapWindow()) {
        readStopwatch_.Toggle();
        return false;
    }
    readOffset_ += viewSize_;
    bytesRead_ += viewSize_;
    return true;
}

}  // namespace qtxfs

namespace qtxfs {

OwnedDigestList SplitJob::DigestRows() const {
    OwnedDigestList list;
    list.headFile = inputPath_.Str();
    list.headDigest = inputDigestText_.Str();
    if (PlanCount() > 0) {
        for (std::uint32_t i = 0; i < PlanCount(); ++i) {
            const PathText* name = EntryName(i);
            const DigestTextField* digest = EntryDigestText(i);
            list.rows.emplace_back(name ? name->Str() : std::u16string(), digest ? digest->Str() : std::u16string());
        }
    } else {
        for (std::size_t i = 0; i < SubFileDigestCount(); ++i)
            list.rows.emplace_back(SubFileDigestName(i), SubFileDigestText(i));
    }
    return list;
}

bool SplitJob::CopyDigestsToClipboard(ClipboardSink& clipboard) {
    const OwnedDigestList rows = DigestRows();
    return CopyDigestRowsToClipboard(clipboard, rows.View(), messageText_);
}

}  // namespace qtxfs
