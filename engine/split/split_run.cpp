// The window walk shared by the line count and the split runs.
#include "engine/split/split_run.h"

#include <algorithm>
#include <cerrno>

#include "platform/run_control.h"
#include "platform/system_error.h"

namespace qtxfs {

SplitRun::SplitRun(const SplitOptions& options, const SplitRunContext& context, SubFilePlan& plan,
                   SubFileDelivery* delivery, SplitResults& results)
    : options_(options),
      context_(context),
      progress_(context.progress ? context.progress : &noProgress_),
      plan_(plan),
      delivery_(delivery),
      results_(results),
      readStopwatch_(results.readMilliseconds),
      writeStopwatch_(results.writeMilliseconds) {
    context_.progress = progress_;
}

bool SplitRun::Cancelled() {
    if (context_.control == nullptr || context_.control->Checkpoint()) return false;
    results_.cancelled = true;
    return true;
}

bool SplitRun::Fail(std::u16string_view text) {
    results_.errorText = text;
    return false;
}

bool SplitRun::Fail(const SystemError& error, std::u16string_view path) {
    results_.systemError = error;
    results_.errorPath = path;
    return Fail(FileErrorText(error, path));
}

bool SplitRun::OpenInput(bool sequential) {
    if (!input_.Open(std::u16string_view(options_.inputPath), File::Mode::Read))
        return Fail(input_.LastError(), options_.inputPath);
    inputIdentity_ = input_.Identity();
    if (sequential) input_.AdviseSequential();
    return true;
}

bool SplitRun::CreateView(std::size_t ring) {
    const std::int64_t size = input_.Size();
    if (size < 0) return Fail(input_.LastError(), options_.inputPath);
    inputSize_ = static_cast<std::uint64_t>(size);
    // The view takes the descriptor over.
    if (!view_.Create(std::move(input_), inputSize_, kWindowSize, ring))
        return Fail(view_.LastError(), options_.inputPath);
    return true;
}

bool SplitRun::ReadNextWindow() {
    if (Cancelled()) return false;
    const std::uint64_t left = inputSize_ - readOffset_;
    windowSize_ = left < kWindowSize ? static_cast<std::uint32_t>(left) : kWindowSize;
    readStopwatch_.Start();
    // The buffer this window goes into must have been hashed; waiting for that counts as
    // reading, as the hashing itself did when it ran here.
    if (++windowNumber_ > kWindowsInFlight && digests_) digests_->WaitPassed(windowNumber_ - kWindowsInFlight);
    window_ = nullptr;
    view_.Release();
    switch (view_.Read(readOffset_, windowSize_)) {
        case InputView::ReadResult::Ok: break;
        case InputView::ReadResult::SystemError:
            readStopwatch_.Stop();
            return Fail(view_.LastError(), options_.inputPath);
        case InputView::ReadResult::Shrunk:
            readStopwatch_.Stop();
            return Fail(u"The input file became shorter while it was being read.");
    }
    window_ = view_.Data();
    readOffset_ += windowSize_;
    results_.bytesRead += windowSize_;
    return true;
}

bool SplitRun::InputKeptItsSize() {
    const std::int64_t size = view_.CurrentSize();
    if (size < 0 || static_cast<std::uint64_t>(size) == inputSize_) return true;
    return Fail(u"The size of file [" + options_.inputPath + u"] changed during the split.");
}

void SplitRun::StartProgress() { Progress().Start(static_cast<std::uint32_t>(inputSize_ / kWindowSize + 1)); }

std::uint32_t SplitRun::PlannedParts() const {
    if (!plan_.Empty()) return plan_.Count();
    if (options_.mode != SplitMode::SplitBySize || options_.subFileSize == 0) return 0;  // lines: not known ahead
    const std::uint64_t parts = (inputSize_ + options_.subFileSize - 1) / options_.subFileSize;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(parts, UINT32_MAX));
}

void SplitRun::ReportDetail(std::uint64_t part) {
    ProgressDetail detail;
    detail.bytesDone = readOffset_;
    detail.bytesTotal = inputSize_;
    if (part > 0) {
        detail.parts = PlannedParts();
        // After the last window the count has moved one past a sub-file that will not come.
        const std::uint64_t shown = detail.parts > 0 ? std::min<std::uint64_t>(part, detail.parts) : part;
        detail.part = static_cast<std::uint32_t>(std::min<std::uint64_t>(shown, UINT32_MAX));
    }
    Progress().Detail(detail);
}

}  // namespace qtxfs

namespace qtxfs {

void SplitRun::StartDigestThread() {
    if (options_.digestInput || options_.digestSubFiles) digests_ = std::make_unique<DigestThread>();
}

void SplitRun::DigestPiece(const std::uint8_t* data, std::size_t length, bool written) {
    if (digests_) digests_->Update(StreamsFor(options_.digestInput, options_.digestSubFiles && written), data, length);
}

void SplitRun::MarkWindowEnd() {
    if (digests_) digests_->Mark(windowNumber_);
}

void SplitRun::KeepFinishedDigests() {
    if (!digests_) return;
    for (const DigestThread::Finished& done : digests_->TakeFinished()) {
        if (done.stream == DigestStreams::Whole) {
            results_.inputDigestText = DigestText(done.digest);
        } else if (plan_.Empty()) {
            results_.subFileDigests.push_back({done.tag, done.digest});
        } else {
            plan_.SetDigestText(static_cast<std::uint32_t>(done.tag - 1), DigestText(done.digest));
        }
    }
}

}  // namespace qtxfs
