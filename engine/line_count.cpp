// The line count run of the split job.
#include "engine/byte_scan.h"
#include "engine/code_set_test.h"
#include "engine/split_job.h"

namespace qtxfs {

bool SplitJob::CountLines() {
    ReleaseRunResources();
    cancelled_ = false;
    bytesRead_ = 0;
    readMilliseconds_ = 0;
    readStopwatch_.Reset();

    switch (CodeSetTest(inputPath_)) {
        case CodeSet::Unreadable:
            messageText_ = u"Failed to open/read file.";
            return false;
        case CodeSet::Utf16:
        case CodeSet::Empty:
            messageText_ = u"Invalid Code Set, file is not ASCII code.";
            return false;
        case CodeSet::SingleByte: break;
    }
    const std::uint8_t terminator = TerminatorByte();
    if (!OpenInput(true) || !MapInput()) return false;

    viewSize_ = kWindowSize;
    readOffset_ = 0;
    lineCount_ = 0;
    progress_->Start(static_cast<std::uint32_t>(inputSize_ / kWindowSize + 1));
    while (readOffset_ < inputSize_) {
        if (!ReadNextWindow()) return false;
        lineCount_ += CountByte(currentView_, viewSize_, terminator);
        readStopwatch_.Toggle();
        progress_->Step();
    }
    currentView_ = nullptr;
    inputView_.Close();
    progress_->Clear();
    return true;
}

}  // namespace qtxfs
