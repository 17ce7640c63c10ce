// qtxfs split (FILE | - --name NAME) -o DIR (--size SIZE | --bytes SIZE | --kb N | --mb N |
//   --lines N | --fit TARGET | --fit-mail SIZE) [--only LIST] [--sha1]
//   [--sha1-subfiles [--no-digest-file]] [--terminator cr|lf|crlf] [--quiet]
//   [--compress [--format zip|7z] [--level N] [--workdir DIR]] [--email] [--ftp] [--replace]
//   [(--recovery PERCENT | --recovery-blocks N) [--block-size SIZE] [--recovery-files N] [--memory SIZE]]
// With a channel chosen the exit status says whether every file of the set (the sub-files and
// the digest file) arrived: a script that sends must be able to tell.
// "-" splits standard input, a stream read once that cannot be measured first: no plan, so no
// --only, no recovery data, no delivery and no free-space check; NAME names what it holds.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "cli/common/command_registry.h"
#include "cli/common/interrupt_watch.h"
#include "cli/common/json_outcome.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/common/terminal_progress.h"
#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/delivery_summary.h"
#include "cli/qtxfs/fit_mail_option.h"
#include "cli/qtxfs/json_results.h"
#include "cli/qtxfs/recovery_options.h"
#include "cli/qtxfs/split_arguments.h"
#include "cli/qtxfs/split_delivery_options.h"
#include "engine/split/split_digest_file.h"
#include "engine/split/split_job.h"
#include "engine/split/split_worker.h"
#include "engine/split/stale_sub_files.h"
#include "engine/split/sub_file_plan.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

int RunSplit(const GlobalOptions&, const ParsedArguments& args);

const Command kSplit{&kSplitSyntax, RunSplit};
const CommandRegistrar kRegistrar(kSplit);

struct SplitArgs {
    std::string file;
    std::optional<std::string> name;  // --name, for standard input
    std::string outputDirectory;
    CutOption cut;
    std::optional<std::vector<std::uint64_t>> only;
    bool digestInput = false;
    bool digestSubFiles = false;
    bool digestFile = true;  // DIR/NAME.sha1, with --sha1-subfiles
    std::optional<LineTerminator> terminator;
    bool quiet = false;
    bool replace = false;
    DeliveryOptions delivery;
    FitMailOption fitMail;
    RecoveryOptions recovery;
};

bool FromStandardInput(const SplitArgs& a) { return a.file == "-"; }

// What a split of standard input cannot do: everything that needs the input's size before it
// is read, or the input again afterwards.
std::string StandardInputProblem(const SplitArgs& a) {
    if (!FromStandardInput(a))
        return a.name ? "--name is for standard input (-); a file's sub-files take its name" : "";
    if (!a.name) return "- (standard input) needs --name NAME, the name its sub-files are numbered from";
    const std::string& name = *a.name;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return "--name takes a file name without a folder: " + name;
    if (a.only) return "--only is refused with - (standard input): its sub-files are known only as they are cut";
    if (a.fitMail.limit) return "--fit-mail is refused with - (standard input): it measures the input first";
    if ((a.recovery.percent && *a.recovery.percent > 0) || a.recovery.blocks)
        return "--recovery and --recovery-blocks are refused with - (standard input): recovery data is made over "
               "the whole series before it is written";
    if (a.delivery.Any())
        return "--compress, --email and --ftp are refused with - (standard input): split with --sha1-subfiles, then "
               "send the set with qtxfs deliver DIR/NAME.sha1";
    return {};
}

std::string ParseArgs(const ParsedArguments& args, SplitArgs& out) {
    for (const ParsedOption& option : args.options) {
        std::string problem;
        if (out.cut.Take(option, problem) || out.delivery.Take(option, problem) || out.fitMail.Take(option, problem) ||
            out.recovery.Take(option, problem)) {
            if (!problem.empty()) return problem;
            continue;
        }
        switch (IdOf(option)) {
            case OptionId::Output: out.outputDirectory = option.value; break;
            case OptionId::Name: out.name = option.value; break;
            case OptionId::Only:
                out.only = ParseNumberList(option.value);
                if (!out.only)
                    return "--only takes numbers and ranges such as 2,5-7, none above " +
                           std::to_string(kMaxOnlyNumber);
                break;
            case OptionId::Terminator:
                out.terminator = ParseTerminator(option.value);
                if (!out.terminator) return "--terminator takes cr, lf or crlf";
                break;
            case OptionId::Sha1: out.digestInput = true; break;
            case OptionId::Sha1SubFiles: out.digestSubFiles = true; break;
            case OptionId::NoDigestFile: out.digestFile = false; break;
            case OptionId::Quiet: out.quiet = true; break;
            case OptionId::Replace: out.replace = true; break;
            default: break;
        }
    }
    if (args.operands.size() > 1) return "give one file";
    if (args.operands.empty()) return "no file given";
    out.file = args.operands[0];
    if (out.outputDirectory.empty()) return "no output directory given (-o DIR)";
    if (std::string problem = CutChoiceProblem(out.cut, out.fitMail); !problem.empty()) return problem;
    // The archive, not the sub-file, would be mailed, and its size is known only once it is made.
    if (out.fitMail.limit && out.delivery.compress) return "--fit-mail does not go with --compress";
    if (std::string problem = out.recovery.Check(); !problem.empty()) return problem;
    if (std::string problem = StandardInputProblem(out); !problem.empty()) return problem;
    return out.delivery.Check();
}

// Selects just the listed sub-files of a freshly built plan; false with a message when one
// of them is not in the plan.
bool SelectOnly(SplitJob& job, const std::vector<std::uint64_t>& numbers) {
    if (!job.LastErrorText().empty()) PrintError(job.LastErrorText());
    for (std::uint32_t e = 0; e < job.PlanCount(); ++e) job.SetEntrySelected(e, false);
    for (std::uint64_t n : numbers) {
        if (n > job.PlanCount()) {
            PrintError("qtxfs split: there is no sub-file " + std::to_string(n) + " (the plan has " +
                       std::to_string(job.PlanCount()) + ")");
            return false;
        }
        job.SetEntrySelected(static_cast<std::uint32_t>(n - 1), true);
    }
    return job.PlanCount() > 0;
}

void PrintDigests(const SplitJob& job, const SplitArgs& a) {
    if (a.digestInput) PrintDigestLine(job.InputDigestText(), a.file);
    if (!a.digestSubFiles) return;
    const std::string directory = a.outputDirectory + "/";
    if (job.PlanCount() > 0) {
        for (std::uint32_t e = 0; e < job.PlanCount(); ++e) {
            if (job.IsEntrySelected(e) && !job.EntryDigestText(e)->Empty())
                PrintDigestLine(*job.EntryDigestText(e), directory + ToUtf8(*job.EntryName(e)));
        }
    } else {
        for (std::size_t k = 0; k < job.SubFileDigestCount(); ++k)
            PrintDigestLine(job.SubFileDigestText(k), directory + ToUtf8(job.SubFileDigestName(k)));
    }
    for (const MadeRecoveryFile& file : job.RecoveryFiles())
        if (!file.sha1.empty()) PrintDigestLine(file.sha1, directory + ToUtf8(file.name));
}

// The recovery data the split made: its blocks and files.
void PrintRecoveryLine(const SplitJob& job) {
    const std::vector<MadeRecoveryFile>& files = job.RecoveryFiles();
    if (files.empty()) return;
    std::vector<std::u16string> names;
    for (const MadeRecoveryFile& file : files) names.push_back(file.name);
    PrintError("qtxfs split: recovery data: " + RecoverySummary(job.RecoveryBlocks(), job.RecoveryBlockSize(),
                                                                files.size(), ToUtf8(NamesInBrief(names))));
}

// Which sub-file a stopped split left unfinished (its temporary file removed) and how many it
// finished under their names.
std::string UnfinishedText(const SplitJob& job) {
    const std::u16string_view unfinished = job.IncompleteSubFile();
    const std::uint64_t finished = job.FinishedSubFiles();
    std::string text = unfinished.empty() ? std::string() : ToUtf8(unfinished) + " was not finished; ";
    return text + std::to_string(finished) + (finished == 1 ? " sub-file" : " sub-files") + " finished";
}

// The --json outcome: the sub-files written (with their digests when taken), the input's digest,
// the digest file, the recovery files and the deliveries.
void AddSplitResults(JsonWriter& json, const SplitJob& job, const SplitArgs& a, const SplitOutcome& outcome) {
    const std::string directory = a.outputDirectory + "/";
    json.Key("sub_files").BeginArray();
    if (job.PlanCount() > 0) {
        for (std::uint32_t e = 0; e < job.PlanCount(); ++e) {
            if (!job.IsEntrySelected(e)) continue;
            const std::string name = ToUtf8(*job.EntryName(e));
            if (!FileSizeOf(directory + name)) continue;  // not reached before the run stopped
            AddFileMember(json, name, FileSizeOf(directory + name), job.EntryDigestText(e)->View());
        }
    } else {
        std::map<std::u16string, std::u16string> digests;
        for (std::size_t k = 0; k < job.SubFileDigestCount(); ++k)
            digests[job.SubFileDigestName(k)] = job.SubFileDigestText(k);
        const std::u16string input = FromUtf8(a.file);
        for (std::uint64_t n = 1; n <= job.FinishedSubFiles(); ++n) {
            const std::u16string name = SubFileName(BaseName(input), n);
            const auto digest = digests.find(name);
            AddFileMember(json, ToUtf8(name), FileSizeOf(directory + ToUtf8(name)),
                          digest == digests.end() ? std::u16string_view() : std::u16string_view(digest->second));
        }
    }
    json.EndArray().Key("input_sha1");
    if (job.InputDigestText().empty())
        json.Null();
    else
        json.String(LowerHexText(job.InputDigestText()));
    const std::string digestFile = ToUtf8(SplitDigestFilePath(job));
    json.Key("digest_file");
    if (!digestFile.empty() && a.digestSubFiles && a.digestFile && FileSizeOf(digestFile))
        json.String(digestFile);
    else
        json.Null();
    json.Key("recovery_files").BeginArray();
    for (const MadeRecoveryFile& file : job.RecoveryFiles())
        AddFileMember(json, ToUtf8(file.name), FileSizeOf(directory + ToUtf8(file.name)), file.sha1);
    json.EndArray();
    AddDeliveries(json, outcome.deliveries);
}

int SplitBody(const GlobalOptions& options, const ParsedArguments& args, JsonOutcome* json) {
    SplitArgs a;
    if (const std::string problem = ParseArgs(args, a); !problem.empty()) return UsageError(kSplit, problem);
    if (json) json->Members().Member("input", a.file).Member("output", a.outputDirectory);
    // Sub-file paths are formed as "<dir>/<name>".
    while (a.outputDirectory.size() > 1 && a.outputDirectory.back() == '/') a.outputDirectory.pop_back();
    if (!IsUsablePath(kSplit, a.file) || !IsUsablePath(kSplit, a.outputDirectory)) return kExitUsage;
    if (a.name && !IsUsablePath(kSplit, *a.name)) return kExitUsage;
    const bool stream = FromStandardInput(a);
    if (!stream && !IsReadableInput(kSplit, a.file)) return kExitFailure;
    if (a.fitMail.limit) {
        const auto partSize = FitMailPartSize(options, "split", a.file, *a.fitMail.limit);
        if (!partSize) return kExitFailure;
        a.cut.mode = SplitMode::SplitBySize;
        a.cut.size = *partSize;
    }

    RunControl control;
    InterruptWatch interrupts(control);
    TerminalProgress progress(a.quiet, args.Has(OptionId::Progress));
    SplitOptions split;
    // A stream's whole is named as the merge of its sub-files would name it: NAME beside them.
    split.inputPath = FromUtf8(stream ? a.outputDirectory + "/" + *a.name : a.file);
    split.outputDirectory = FromUtf8(a.outputDirectory);
    split.mode = a.cut.mode;
    split.subFileSize = a.cut.size;
    const auto defaults = ConfiguredSplitDefaults(options);
    if (!defaults) return kExitUsage;
    split.lineTerminator = a.terminator ? *a.terminator : defaults->terminator;
    if (stream && defaults->recoveryPercent > 0 && !a.recovery.percent)
        PrintError(
            "qtxfs split: no recovery data for standard input (RECOVERY_PERCENT of the configuration is not "
            "used)");
    const std::uint32_t configuredPercent = stream ? 0 : defaults->recoveryPercent;
    if (const std::string problem = a.recovery.Apply(configuredPercent, split.recovery); !problem.empty())
        return UsageError(kSplit, problem);
    split.digestInput = a.digestInput;
    split.digestSubFiles = a.digestSubFiles;
    split.writeDigestFile = a.digestFile;
    SplitJob job;
    SplitDeliverySetup delivery("split");
    if (!delivery.Prepare(options, a.delivery, split.delivery)) return delivery.FailureStatus();
    if (delivery.Delivery() != nullptr) job.SetDelivery(delivery.Delivery());
    split.replaceStale = a.replace;
    // A missing output folder is made, parents too, once everything asked is known to be sound.
    if (std::error_code made; !std::filesystem::create_directories(ToFsPath(split.outputDirectory), made) && made) {
        PrintError(u"qtxfs split: " + FileErrorText(SystemError{made.value(), "mkdir"}, split.outputDirectory));
        return kExitFailure;
    }
    if (a.only) {
        if (!PlanLikeTheSplit(job, split, SplitRunContext{&control, &progress})) {
            progress.Finish();
            return interrupts.Interrupted() ? interrupts.ExitStatus() : kExitFailure;
        }
        if (!SelectOnly(job, *a.only)) {
            progress.Finish();
            return kExitFailure;
        }
    }
    const SplitOutcome outcome = stream ? RunStreamWorker(job, split, STDIN_FILENO, progress, control)
                                        : RunSplitWorker(job, split, progress, control);
    if (outcome.kind == OutcomeKind::Succeeded)
        progress.Finish(RunSummaryText("split", CountText(job.FinishedSubFiles(), "sub-file"), job.BytesRead(),
                                       progress.ElapsedMilliseconds()));
    else
        progress.Finish();
    if (!job.RemovedStaleSubFiles().empty())
        PrintError("qtxfs split: removed " + std::to_string(job.RemovedStaleSubFiles().size()) +
                   " numbered file(s) of an earlier split: " + ToUtf8(NamesInBrief(job.RemovedStaleSubFiles())));
    if (!job.RemovedStaleRecoveryFiles().empty())
        PrintError("qtxfs split: removed " + std::to_string(job.RemovedStaleRecoveryFiles().size()) +
                   " recovery file(s) of an earlier split: " + ToUtf8(NamesInBrief(job.RemovedStaleRecoveryFiles())));
    // The delivery's summary comes last, after what the split itself has to say.
    const auto summarise = [&] {
        // A record that lacks lines would make a later qtxfs deliver send those files again.
        if (!outcome.deliveryRecordError.empty()) PrintError(u"qtxfs split: warning: " + outcome.deliveryRecordError);
        if (EveryFileDelivered(outcome.deliveries)) return true;
        PrintDeliverySummary("split", outcome.deliveries);
        PrintRecordHint("split", split.outputDirectory, BaseName(split.inputPath));
        return false;
    };
    if (json) AddSplitResults(json->Members(), job, a, outcome);
    if (outcome.kind == OutcomeKind::Cancelled) {
        PrintError("qtxfs split: interrupted; " + UnfinishedText(job));
        summarise();
        return interrupts.ExitStatus();
    }
    if (outcome.kind == OutcomeKind::Failed) {
        PrintError("Failed to split the file.");
        PrintError(outcome.errorText);
        if (job.RefusedStaleSubFiles())
            PrintError(stream ? "qtxfs split: remove them, or split with --replace to have those it does not "
                                "overwrite removed once it is done"
                              : "qtxfs split: remove them, or split with --replace to have them removed first");
        else if (!job.IncompleteSubFile().empty() || job.FinishedSubFiles() > 0)
            PrintError("qtxfs split: " + UnfinishedText(job));
        summarise();
        return kExitFailure;
    }
    if (job.EmptyInput())
        PrintError("qtxfs split: " + (stream ? std::string("standard input") : a.file) +
                   " is empty; no sub-file was written");
    if (!json) PrintDigests(job, a);
    PrintRecoveryLine(job);
    return summarise() ? kExitOk : kExitDeliveriesMissing;
}

int RunSplit(const GlobalOptions& options, const ParsedArguments& args) {
    return RunWithJsonOutcome("split", args.Has(OptionId::Json),
                              [&](JsonOutcome* json) { return SplitBody(options, args, json); });
}

}  // namespace
}  // namespace qtxfs::cli
