// qtxfs plan FILE (--size SIZE | ... | --fit TARGET | --fit-mail SIZE) [--terminator T] [--recovery ...]: the
// names of the sub-files a split would write, one a line; asked, what recovery data it would make.
#include <cstdio>

#include "cli/common/command_registry.h"
#include "cli/common/interrupt_watch.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/common/terminal_progress.h"
#include "cli/common/terminal_text.h"
#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/fit_mail_option.h"
#include "cli/qtxfs/recovery_options.h"
#include "cli/qtxfs/split_arguments.h"
#include "engine/split/split_job.h"
#include "engine/split/split_recovery.h"
#include "engine/split/stale_sub_files.h"
#include "engine/text_forms.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

int RunPlan(const GlobalOptions&, const ParsedArguments& args);

const Command kPlan{&kPlanSyntax, RunPlan};
const CommandRegistrar kRegistrar(kPlan);

int RunPlan(const GlobalOptions& options, const ParsedArguments& args) {
    CutOption cut;
    FitMailOption fitMail;
    std::optional<LineTerminator> terminator;
    RecoveryOptions recovery;
    for (const ParsedOption& option : args.options) {
        std::string problem;
        if (cut.Take(option, problem) || fitMail.Take(option, problem) || recovery.Take(option, problem)) {
            if (!problem.empty()) return UsageError(kPlan, problem);
        } else if (IdOf(option) == OptionId::Terminator) {
            terminator = ParseTerminator(option.value);
            if (!terminator) return UsageError(kPlan, "--terminator takes cr, lf or crlf");
        }
    }
    const bool quiet = args.Has(OptionId::Quiet);
    if (args.operands.size() > 1) return UsageError(kPlan, "give one file");
    if (args.operands.empty()) return UsageError(kPlan, "no file given");
    const std::string& file = args.operands[0];
    if (file == "-")
        return UsageError(kPlan, "- (standard input) has no plan: where its sub-files end is known only as it is read");
    if (const std::string problem = CutChoiceProblem(cut, fitMail); !problem.empty()) return UsageError(kPlan, problem);
    RecoveryChoice recoveryChoice;
    // Only asked for here: the configuration's RECOVERY_PERCENT is the split's, not the plan's.
    std::string problem = recovery.Check();
    if (problem.empty()) problem = recovery.Apply(0, recoveryChoice);
    if (!problem.empty()) return UsageError(kPlan, problem);
    if (!IsUsablePath(kPlan, file)) return kExitUsage;
    if (!IsReadableInput(kPlan, file)) return kExitFailure;
    if (fitMail.limit) {
        const auto partSize = FitMailPartSize(options, "plan", file, *fitMail.limit);
        if (!partSize) return kExitFailure;
        cut.mode = SplitMode::SplitBySize;
        cut.size = *partSize;
    }

    RunControl control;
    InterruptWatch interrupts(control);
    TerminalProgress progress(quiet, args.Has(OptionId::Progress));
    SplitOptions plan;
    plan.inputPath = FromUtf8(file);
    const auto lineTerminator = terminator ? terminator : ConfiguredTerminator(options);
    if (!lineTerminator) return kExitUsage;
    plan.lineTerminator = *lineTerminator;
    plan.mode = cut.mode;
    plan.subFileSize = cut.size;
    SplitJob job;
    if (!PlanLikeTheSplit(job, plan, SplitRunContext{&control, &progress})) {
        progress.Finish();
        return interrupts.Interrupted() ? interrupts.ExitStatus() : kExitFailure;
    }
    progress.Finish();
    // A split of an empty file succeeds and writes nothing; an empty list alone would not say so.
    if (job.PlanCount() == 0) {
        PrintError("qtxfs plan: " + file + ": the file is empty, a split writes no sub-file");
        return kExitOk;
    }
    for (std::uint32_t e = 0; e < job.PlanCount(); ++e)
        std::printf("%s\n", TerminalSafeText(ToUtf8(*job.EntryName(e)), LineBreaks::Escape).c_str());
    std::fflush(stdout);
    if (!job.LastErrorText().empty()) PrintError(job.LastErrorText());
    if (!recoveryChoice.Any()) return kExitOk;
    plan.recovery = recoveryChoice;
    const RecoveryEstimate estimate = EstimateSplitRecovery(plan, job.PlanCount());
    if (!estimate.problem.empty()) {
        PrintError(u"qtxfs plan: the recovery data cannot be made: " + estimate.problem);
        return kExitFailure;
    }
    if (!estimate.exact) {
        PrintError("qtxfs plan: recovery data: at most " + BlocksText(estimate.recoveryBlocks, estimate.blockSize) +
                   " (" + ToUtf8(estimate.names.front()) +
                   " and its volumes); where the sub-files end is known only once they are cut");
        return kExitOk;
    }
    std::vector<std::u16string> names(estimate.names.begin(), estimate.names.end());
    PrintError("qtxfs plan: recovery data: " +
               RecoverySummary(estimate.recoveryBlocks, estimate.blockSize, names.size(), ToUtf8(NamesInBrief(names))) +
               ", about " + ToUtf8(GroupedDecimalText(static_cast<std::int64_t>(estimate.bytes))) + " bytes");
    return kExitOk;
}

}  // namespace
}  // namespace qtxfs::cli
