#include "cli/qtxfs/split_arguments.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "cli/common/output.h"
#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/size_argument.h"
#include "config/config_path.h"
#include "config/settings.h"
#include "engine/split/size_presets.h"
#include "engine/split/split_input.h"
#include "engine/split/split_job.h"
#include "platform/file.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {

std::optional<LineTerminator> ConfiguredTerminator(const GlobalOptions& options) {
    const auto defaults = ConfiguredSplitDefaults(options);
    if (!defaults) return std::nullopt;
    return defaults->terminator;
}

std::optional<SplitDefaults> ConfiguredSplitDefaults(const GlobalOptions& options) {
    const std::filesystem::path path =
        options.configPath ? std::filesystem::path(*options.configPath) : DefaultConfigurationPath();
    if (!PathExists(path)) return SplitDefaults{};
    Settings settings;
    if (!settings.LoadConfiguration(path)) {
        if (!settings.InvalidKeys().empty()) {
            PrintError("qtxfs: " + ToUtf8(settings.LastErrorText()));
            return std::nullopt;
        }
        // The error names the file.
        PrintError("qtxfs: cannot read the configuration: " + ToUtf8(settings.LastErrorText()) +
                   "; counting with crlf and no recovery data");
        return SplitDefaults{};
    }
    return SplitDefaults{settings.LineTerminator(), static_cast<std::uint32_t>(settings.RecoveryPercent())};
}

std::optional<LineTerminator> ParseTerminator(const std::string& text) {
    if (text == "cr") return LineTerminator::Cr;
    if (text == "lf") return LineTerminator::Lf;
    if (text == "crlf") return LineTerminator::CrLf;
    return std::nullopt;
}

std::optional<std::uint64_t> ParseCount(const std::string& text, std::uint64_t unit) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value == 0 || value > UINT64_MAX / unit) return std::nullopt;
    return static_cast<std::uint64_t>(value) * unit;
}

std::optional<std::vector<std::uint64_t>> ParseNumberList(const std::string& text) {
    // Every item is checked before any number is listed, and each number is listed once, so
    // neither huge numbers nor many overlapping ranges cost memory.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const std::size_t dash = item.find('-');
        const auto first = ParseCount(item.substr(0, dash));
        const auto last = dash == std::string::npos ? first : ParseCount(item.substr(dash + 1));
        if (!first || !last || *last < *first || *last > kMaxOnlyNumber) return std::nullopt;
        ranges.emplace_back(*first, *last);
        at = comma + 1;
    }
    // Sorted, each number is visited once however much the ranges overlap.
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::uint64_t> numbers;
    std::uint64_t next = 1;
    for (const auto& [first, last] : ranges) {
        next = std::max(next, first);
        for (; next <= last; ++next) numbers.push_back(next);
    }
    return numbers;
}

namespace {

// "fat32: FAT32 volume (4 GiB - 1 byte), cd: CD (700 MiB), ...": what --fit knows.
std::string PresetList() {
    std::string text;
    for (const SizePreset& preset : SizePresets()) {
        if (!text.empty()) text += ", ";
        text += std::string(preset.name) + ": " + std::string(preset.label);
    }
    return text;
}

}  // namespace

bool CutOption::Take(const ParsedOption& option, std::string& problem) {
    struct Unit {
        OptionId id;
        SplitMode mode;
        std::uint64_t factor;  // 0: a size with its own unit
    };
    static constexpr Unit kUnits[] = {
        {OptionId::Size, SplitMode::SplitBySize, 0},   {OptionId::Bytes, SplitMode::SplitBySize, 0},
        {OptionId::Kb, SplitMode::SplitBySize, 1024},  {OptionId::Mb, SplitMode::SplitBySize, 1024 * 1024},
        {OptionId::Lines, SplitMode::SplitByLines, 1}, {OptionId::Fit, SplitMode::SplitBySize, 0},
    };
    for (const Unit& unit : kUnits) {
        if (IdOf(option) != unit.id) continue;
        const std::string typed = std::string(option.row->longName) + " " + option.value;
        if (mode != SplitMode::CountLines) {
            problem = given + " and " + typed + ": give only one of " + kCutOptionsText;
            return true;
        }
        std::uint64_t value = 0;
        if (unit.id == OptionId::Fit) {
            const SizePreset* preset = FindSizePreset(option.value);
            if (preset == nullptr) {
                problem = "--fit " + option.value + ": unknown target; known are " + PresetList();
                return true;
            }
            value = preset->bytes;
        } else if (unit.factor == 0) {
            problem = ReadSizeOption(option.row->longName, option.value, value);
            if (!problem.empty()) return true;
        } else {
            const auto count = ParseCount(option.value, unit.factor);
            if (!count) {
                problem = std::string(option.row->longName) + ": not a positive number: " + option.value;
                return true;
            }
            value = *count;
        }
        mode = unit.mode;
        size = value;
        given = typed;
        return true;
    }
    return false;
}

bool CountLinesFirst(SplitJob& job, const SplitOptions& options, const SplitRunContext& context) {
    SplitOptions count = options;
    count.mode = SplitMode::CountLines;
    const bool ok = job.Run(count, context);
    if (!ok && !job.WasCancelled()) {
        PrintError("Failed to estimate number of lines of the file.");
        PrintError(job.LastErrorText());
    }
    return ok;
}

}  // namespace qtxfs::cli

namespace qtxfs::cli {

bool PlanLikeTheSplit(SplitJob& job, const SplitOptions& options, const SplitRunContext& context) {
    switch (JudgeSplitInput(options)) {
        case SplitInputVerdict::Empty: job.ClearPlan(); return true;
        case SplitInputVerdict::NotSingleByte:
            PrintError("Failed to estimate number of lines of the file.");
            PrintError(kNotSingleByteText);
            return false;
        case SplitInputVerdict::Splittable:
        case SplitInputVerdict::Unreadable: break;
    }
    if (options.mode == SplitMode::SplitByLines && !CountLinesFirst(job, options, context)) return false;
    job.BuildPlan(options);
    return true;
}

}  // namespace qtxfs::cli
