#pragma once
// Options shared by qtxfs count, plan and split.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/common/command_registry.h"
#include "cli/common/option_table.h"
#include "engine/split/split_mode.h"
#include "engine/split/split_options.h"
#include "engine/split/sub_file_delivery.h"
#include "engine/split/sub_file_plan.h"
#include "platform/line_terminator.h"

namespace qtxfs {
class SplitJob;
}

namespace qtxfs::cli {

// The LINE_TERMINATOR of the configuration file (--config or the default one), as the desktop
// program's split page uses it; CR LF when there is no file. A file that cannot be read is
// reported on stderr and the default used; a file holding a value outside its key's table is
// reported and gives nothing, for the command to stop (exit 2).
std::optional<LineTerminator> ConfiguredTerminator(const GlobalOptions& options);

// What a split takes from the configuration file when no option says otherwise.
struct SplitDefaults {
    LineTerminator terminator = LineTerminator::CrLf;
    std::uint32_t recoveryPercent = 0;  // RECOVERY_PERCENT
};
// The split's defaults from the configuration file, read as ConfiguredTerminator reads it.
std::optional<SplitDefaults> ConfiguredSplitDefaults(const GlobalOptions& options);

// "cr", "lf" or "crlf" to the line terminator.
std::optional<LineTerminator> ParseTerminator(const std::string& text);
// A positive decimal count that fits 64 bits, times unit.
std::optional<std::uint64_t> ParseCount(const std::string& text, std::uint64_t unit = 1);
// The highest sub-file number --only accepts: no plan holds more sub-files.
inline constexpr std::uint64_t kMaxOnlyNumber = SubFilePlan::kMaxEntries;
// "2,5-7" to the numbers it lists, each from 1 to kMaxOnlyNumber, in ascending order and each
// once; nullopt for anything else.
std::optional<std::vector<std::uint64_t>> ParseNumberList(const std::string& text);

// How the sub-files are cut: --size SIZE, --bytes SIZE, --kb N, --mb N, --lines N or
// --fit TARGET. --fit-mail, the other way to choose, is FitMailOption's.
struct CutOption {
    SplitMode mode = SplitMode::CountLines;  // CountLines: not given
    std::uint64_t size = 0;
    std::string given;  // the option as typed ("--size 4G"), for the message about a second one
    // True when the option is a cut option; sets problem on a bad value or a second cut option.
    bool Take(const ParsedOption& option, std::string& problem);
};
// The options of which a split takes exactly one, as the messages list them.
inline constexpr const char* kCutOptionsText = "--size, --bytes, --kb, --mb, --lines, --fit and --fit-mail";

// Runs the line count of the options' input (with their terminator) on this thread; on failure
// prints the failure and the job's error text. False when it failed or was cancelled.
bool CountLinesFirst(SplitJob& job, const SplitOptions& options, const SplitRunContext& context);

// Builds the job's plan for the options exactly as a split of them cuts: no sub-file for an
// empty input, a split by lines counted first and refused for a file that looks like UTF-16.
// False (the failure printed) when it cannot; the caller tells an interrupt apart.
bool PlanLikeTheSplit(SplitJob& job, const SplitOptions& options, const SplitRunContext& context);

}  // namespace qtxfs::cli
