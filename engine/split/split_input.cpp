#include "engine/split/split_input.h"

#include "engine/split/code_set_test.h"
#include "platform/file.h"

namespace qtxfs {

SplitInputVerdict JudgeSplitInput(const SplitOptions& options) {
    switch (CodeSetTest(options.inputPath)) {
        case CodeSet::Unreadable: return SplitInputVerdict::Unreadable;
        case CodeSet::Empty: return SplitInputVerdict::Empty;
        case CodeSet::Utf16:
            return options.mode == SplitMode::SplitByLines ? SplitInputVerdict::NotSingleByte
                                                           : SplitInputVerdict::Splittable;
        case CodeSet::SingleByte: break;
    }
    return SplitInputVerdict::Splittable;
}

SplitInputShape ShapeOfInput(const SplitOptions& options, std::uint64_t lineCount) {
    SplitInputShape shape;
    shape.lineCount = lineCount;
    File file;
    if (!file.Open(std::u16string_view(options.inputPath), File::Mode::Read)) return shape;
    const std::int64_t size = file.Size();
    if (size <= 0) return shape;
    shape.size = static_cast<std::uint64_t>(size);
    std::uint8_t last = 0;
    if (file.ReadAt(&last, 1, shape.size - 1) == 1) shape.endsOpen = last != options.TerminatorByte();
    return shape;
}

std::uint64_t SubFileCount(const SplitOptions& options, const SplitInputShape& shape) {
    const std::uint64_t per = options.subFileSize;
    if (per == 0 || shape.size == 0) return 0;
    const std::uint64_t units =
        options.mode == SplitMode::SplitByLines ? shape.lineCount + (shape.endsOpen ? 1 : 0) : shape.size;
    return units / per + (units % per != 0 ? 1 : 0);
}

std::uint64_t SubFileBytes(const SplitOptions& options, std::uint64_t inputSize, std::uint64_t number) {
    const std::uint64_t per = options.subFileSize;
    if (number == 0 || per == 0 || (number - 1) > inputSize / per) return 0;
    const std::uint64_t start = (number - 1) * per;
    if (start >= inputSize) return 0;
    return inputSize - start < per ? inputSize - start : per;
}

}  // namespace qtxfs
