// qtxfs count [--terminator cr|lf|crlf] FILE: the number of line terminators in FILE.
#include <cstdio>

#include "cli/common/command_registry.h"
#include "cli/common/interrupt_watch.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/common/terminal_progress.h"
#include "cli/qtxfs/split_arguments.h"
#include "engine/split/split_job.h"
#include "engine/split/split_worker.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

int RunCount(const GlobalOptions&, const std::vector<std::string>& args);

const Command kCount{"count", "[--terminator cr|lf|crlf] [--quiet] FILE",
                     "count the lines of a text file (terminator from the configuration, else crlf)", RunCount};
const CommandRegistrar kRegistrar(kCount);

int RunCount(const GlobalOptions& options, const std::vector<std::string>& args) {
    std::optional<std::uint32_t> terminator;
    bool quiet = false;
    std::string file;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--terminator") {
            const auto value = i + 1 < args.size() ? ParseTerminator(args[++i]) : std::nullopt;
            if (!value) return UsageError(kCount, "--terminator takes cr, lf or crlf");
            terminator = *value;
        } else if (!optionsEnded && arg == "--quiet") {
            quiet = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return UsageError(kCount, "unknown option " + arg);
        } else if (file.empty()) {
            file = arg;
        } else {
            return UsageError(kCount, "give one file");
        }
    }
    if (file.empty()) return UsageError(kCount, "no file given");
    if (!IsUsablePath(kCount, file)) return kExitUsage;
    if (!IsReadableInput(kCount, file)) return kExitFailure;

    RunControl control;
    InterruptWatch interrupts(control);
    TerminalProgress progress(quiet);
    SplitOptions count;
    count.inputPath = FromUtf8(file);
    count.lineTerminator = terminator ? *terminator : ConfiguredTerminator(options);
    count.mode = SplitMode::CountLines;
    SplitJob job;
    const SplitOutcome outcome = RunSplitWorker(job, count, progress, control);
    progress.Finish();
    if (outcome.kind == OutcomeKind::Cancelled) return interrupts.ExitStatus();
    if (outcome.kind == OutcomeKind::Failed) {
        PrintError("Failed to estimate number of lines of the file.");
        PrintError(outcome.errorText);
        return kExitFailure;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(job.GetLineCount()));
    return kExitOk;
}

}  // namespace
}  // namespace qtxfs::cli
