#pragma once
// Fixtures shared by the split engine tests: reference cuts and a job runner.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/progress_target.h"
#include "engine/split/split_job.h"
#include "platform/text_conversion.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {

// Reference cut by size: consecutive pieces of size bytes, the last holding the rest.
inline std::vector<std::string> CutBySize(const std::string& input, std::size_t size) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < input.size(); at += size) parts.push_back(input.substr(at, size));
    return parts;
}

// Reference cut by lines: each piece ends after its lines-th terminator; any rest is one more.
inline std::vector<std::string> CutByLines(const std::string& input, std::size_t lines, char terminator) {
    std::vector<std::string> parts;
    std::string current;
    std::size_t seen = 0;
    for (char c : input) {
        current += c;
        if (c == terminator && ++seen == lines) {
            parts.push_back(current);
            current.clear();
            seen = 0;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// The files of a directory by name.
inline std::vector<std::string> FileNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string Numbered(const std::string& base, std::size_t number) {
    char digits[32];
    std::snprintf(digits, sizeof digits, ".%.6zu", number);
    return base + digits;
}

// Records what a run reports.
struct RecordingProgress : ProgressTarget {
    std::vector<std::uint32_t> starts;
    int steps = 0;
    int clears = 0;
    std::vector<std::u16string> texts;
    std::vector<ProgressDetail> details;
    void Start(std::uint32_t n) override { starts.push_back(n); }
    void Detail(const ProgressDetail& detail) override { details.push_back(detail); }
    void Step() override { ++steps; }
    void Clear() override { ++clears; }
    void Show(std::u16string_view text) override { texts.emplace_back(text); }
};

inline std::u16string U16(const std::filesystem::path& path) {
    const std::string s = path.string();
    return std::u16string(s.begin(), s.end());
}

// A request for input, cut by mode and size into out.
inline SplitOptions SplitRequest(const std::filesystem::path& input, const std::filesystem::path& out, SplitMode mode,
                                 std::uint64_t size, LineTerminator terminator = LineTerminator::CrLf) {
    SplitOptions options;
    options.inputPath = U16(input);
    options.outputDirectory = U16(out);
    options.mode = mode;
    options.subFileSize = size;
    options.lineTerminator = terminator;
    return options;
}

inline SplitOptions CountRequest(const std::filesystem::path& input, LineTerminator terminator = LineTerminator::CrLf) {
    return SplitRequest(input, {}, SplitMode::CountLines, 1, terminator);
}

}  // namespace qtxfs::test
