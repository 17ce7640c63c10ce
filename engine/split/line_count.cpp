// The line count run.
#include "engine/split/byte_scan.h"
#include "engine/split/code_set_test.h"
#include "engine/split/split_run.h"

namespace qtxfs {

bool SplitRun::CountLines() {
    switch (CodeSetTest(options_.inputPath)) {
        case CodeSet::Unreadable: return Fail(u"Failed to open/read file.");
        case CodeSet::Utf16:
        case CodeSet::Empty: return Fail(u"Invalid Code Set, file is not ASCII code.");
        case CodeSet::SingleByte: break;
    }
    const std::uint8_t terminator = options_.TerminatorByte();
    if (!OpenInput(true) || !CreateView()) return false;

    results_.lineCount = 0;
    StartProgress();
    while (readOffset_ < inputSize_) {
        if (!ReadNextWindow()) return false;
        results_.lineCount += CountByte(window_, windowSize_, terminator);
        readStopwatch_.Stop();
        Progress().Step();
        ReportDetail(0);
    }
    window_ = nullptr;
    view_.Close();
    Progress().Clear();
    return true;
}

}  // namespace qtxfs
