// qtxfs count [--terminator cr|lf|crlf] [FILE...]: the number of line terminators in each file;
// "-", or no file at all, is standard input. With several files each line names its file and a
// last line gives the total, as wc -l writes them.
#include <unistd.h>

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

enum class Counted { Yes, Failed, Interrupted };

// Counts one file, or standard input for "-"; prints why it could not, naming the file when
// there are several (a single file keeps the count's own two lines).
Counted CountOne(const std::string& file, bool several, SplitOptions count, RunControl& control,
                 const ParsedArguments& args, std::uint64_t& lines) {
    if (file != "-" && !IsReadableInput(kCount, file)) return Counted::Failed;
    TerminalProgress progress(args.Has(OptionId::Quiet), args.Has(OptionId::Progress));
    SplitJob job;
    SplitOutcome outcome;
    if (file == "-") {
        outcome = RunStreamWorker(job, count, STDIN_FILENO, progress, control);
    } else {
        count.inputPath = FromUtf8(file);
        outcome = RunSplitWorker(job, count, progress, control);
    }
    if (outcome.kind == OutcomeKind::Succeeded)
        progress.Finish(RunSummaryText("count", several ? file : "", job.BytesRead(), progress.ElapsedMilliseconds()));
    else
        progress.Finish();
    if (outcome.kind == OutcomeKind::Cancelled) return Counted::Interrupted;
    if (outcome.kind == OutcomeKind::Failed) {
        if (several) {
            PrintError(u"qtxfs count: " + FromUtf8(file) + u": " + outcome.errorText);
        } else {
            PrintError("Failed to estimate number of lines of the file.");
            PrintError(outcome.errorText);
        }
        return Counted::Failed;
    }
    lines = job.GetLineCount();
    return Counted::Yes;
}

int RunCount(const GlobalOptions& options, const ParsedArguments& args) {
    std::optional<LineTerminator> terminator;
    for (const ParsedOption& option : args.options) {
        if (IdOf(option) != OptionId::Terminator) continue;
        terminator = ParseTerminator(option.value);
        if (!terminator) return UsageError(kCount, "--terminator takes cr, lf or crlf");
    }
    const std::vector<std::string> files = args.operands.empty() ? std::vector<std::string>{"-"} : args.operands;
    for (const std::string& file : files)
        if (!IsUsablePath(kCount, file)) return kExitUsage;

    RunControl control;
    InterruptWatch interrupts(control);
    SplitOptions count;
    const auto lineTerminator = terminator ? terminator : ConfiguredTerminator(options);
    if (!lineTerminator) return kExitUsage;
    count.lineTerminator = *lineTerminator;
    count.mode = SplitMode::CountLines;
    const bool several = files.size() > 1;
    int status = kExitOk;
    std::uint64_t total = 0;
    for (const std::string& file : files) {
        std::uint64_t lines = 0;
        switch (CountOne(file, several, count, control, args, lines)) {
            case Counted::Interrupted: return interrupts.ExitStatus();
            case Counted::Failed: status = kExitFailure; continue;
            case Counted::Yes: break;
        }
        total += lines;
        if (several)
            std::printf("%llu %s\n", static_cast<unsigned long long>(lines), file.c_str());
        else
            std::printf("%llu\n", static_cast<unsigned long long>(lines));
        // Each line is out before the next file's count begins, or its error line.
        std::fflush(stdout);
    }
    if (several) std::printf("%llu total\n", static_cast<unsigned long long>(total));
    return status;
}

}  // namespace
}  // namespace qtxfs::cli
