// The window walk shared by the line count and the split runs.
#include "engine/split_run.h"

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

bool SplitRun::FailWithSystemError() { return Fail(SystemErrorText()); }

bool SplitRun::OpenInput(bool sequential) {
    // A cut path would name another file.
    if (options_.inputPath.size() > PathText::kMaxLength || options_.outputDirectory.size() > PathText::kMaxLength)
        return Fail(SystemErrorText(ENAMETOOLONG));
    if (!input_.Open(std::u16string_view(options_.inputPath), File::Mode::Read)) return FailWithSystemError();
    if (sequential) input_.AdviseSequential();
    return true;
}

bool SplitRun::CreateView() {
    const std::int64_t size = input_.Size();
    if (size < 0) return FailWithSystemError();
    inputSize_ = static_cast<std::uint64_t>(size);
    // The view takes the descriptor over.
    if (!view_.Create(std::move(input_), inputSize_, kWindowSize)) return FailWithSystemError();
    return true;
}

bool SplitRun::ReadNextWindow() {
    if (Cancelled()) return false;
    const std::uint64_t left = inputSize_ - readOffset_;
    windowSize_ = left < kWindowSize ? static_cast<std::uint32_t>(left) : kWindowSize;
    readStopwatch_.Start();
    window_ = nullptr;
    view_.Release();
    switch (view_.Map(readOffset_, windowSize_)) {
        case InputView::MapResult::Ok: break;
        case InputView::MapResult::SystemError:
            FailWithSystemError();
            readStopwatch_.Stop();
            return false;
        case InputView::MapResult::Shrunk:
            readStopwatch_.Stop();
            return Fail(u"The input file became shorter while it was being read.");
    }
    window_ = view_.Data();
    readOffset_ += windowSize_;
    results_.bytesRead += windowSize_;
    return true;
}

void SplitRun::StartProgress() { Progress().Start(static_cast<std::uint32_t>(inputSize_ / kWindowSize + 1)); }

}  // namespace qtxfs
