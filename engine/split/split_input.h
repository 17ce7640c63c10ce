#pragma once
// The one judgement of an input that the plan, a split of chosen sub-files and a whole split
// share: whether it can be cut as asked and how many sub-files the cut gives. The plan and the
// split's walk must never disagree on either.
#include <cstdint>
#include <string_view>

#include "engine/split/split_options.h"

namespace qtxfs {

enum class SplitInputVerdict {
    Splittable,
    Empty,          // no bytes: the split writes no sub-file
    NotSingleByte,  // a split by lines of a file that looks like UTF-16
    Unreadable,     // cannot be opened or read: the run's own open names the failure
};

// Judges the options' input for their mode. A file that looks like UTF-16 cannot be cut by
// lines: its line ends are two bytes wide, and a cut after the first would leave every later
// sub-file starting with the second.
SplitInputVerdict JudgeSplitInput(const SplitOptions& options);
// The refusal for NotSingleByte, as the line count words it.
inline constexpr std::u16string_view kNotSingleByteText = u"Invalid Code Set, file is not ASCII code.";

// What the input holds that the count of sub-files depends on.
struct SplitInputShape {
    std::uint64_t size = 0;
    std::uint64_t lineCount = 0;  // terminators, for a split by lines
    bool endsOpen = false;        // the last byte is not the terminator (a split by lines)
};
SplitInputShape ShapeOfInput(const SplitOptions& options, std::uint64_t lineCount);

// How many sub-files the options' cut gives: by size, one per subFileSize bytes begun; by
// lines, one per subFileSize lines begun, a last line without terminator counting as a line.
std::uint64_t SubFileCount(const SplitOptions& options, const SplitInputShape& shape);

// The bytes sub-file number (from 1) holds in a split by size.
std::uint64_t SubFileBytes(const SplitOptions& options, std::uint64_t inputSize, std::uint64_t number);

}  // namespace qtxfs
