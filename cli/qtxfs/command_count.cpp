// qtxfs count [--terminator cr|lf|crlf] FILE: the number of line terminators in FILE.
#include <cstdio>

#include "cli/common/command_registry.h"
#include "cli/common/interrupt_watch.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/common/terminal_progress.h"
#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/split_arguments.h"
#include "engine/split/split_job.h"
#include "engine/split/split_worker.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

int RunCount(const GlobalOptions&, const ParsedArguments& args);

const Command kCount{&kCountSyntax, RunCount};
const CommandRegistrar kRegistrar(kCount);

int RunCount(const GlobalOptions& options, const ParsedArguments& args) {
    std::optional<LineTerminator> terminator;
    for (const ParsedOption& option : args.options) {
        if (IdOf(option) != OptionId::Terminator) continue;
        terminator = ParseTerminator(option.value);
        if (!terminator) return UsageError(kCount, "--terminator takes cr, lf or crlf");
    }
    const bool quiet = args.Has(OptionId::Quiet);
    if (args.operands.size() > 1) return UsageError(kCount, "give one file");
    if (args.operands.empty()) return UsageError(kCount, "no file given");
    const std::string& file = args.operands[0];
    if (!IsUsablePath(kCount, file)) return kExitUsage;
    if (!IsReadableInput(kCount, file)) return kExitFailure;

    RunControl control;
    InterruptWatch interrupts(control);
    TerminalProgress progress(quiet, args.Has(OptionId::Progress));
    SplitOptions count;
    count.inputPath = FromUtf8(file);
    const auto lineTerminator = terminator ? terminator : ConfiguredTerminator(options);
    if (!lineTerminator) return kExitUsage;
    count.lineTerminator = *lineTerminator;
    count.mode = SplitMode::CountLines;
    SplitJob job;
    const SplitOutcome outcome = RunSplitWorker(job, count, progress, control);
    if (outcome.kind == OutcomeKind::Succeeded)
        progress.Finish(RunSummaryText("count", "", job.BytesRead(), progress.ElapsedMilliseconds()));
    else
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
