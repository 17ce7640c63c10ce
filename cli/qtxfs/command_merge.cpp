// qtxfs merge -o OUT [--sha1] [--sha1-subfiles] [--delete] [--quiet] [--check FILE.sha1] SUBFILE...
// qtxfs merge -o OUT [options] FILE.sha1          (the parts the digest file lists, checked)
// qtxfs merge -o OUT [options] --series MEMBER    (every member of MEMBER's numbered series)
// With --repair, the recovery files beside the sub-files (NAME.par2) first rebuild any that is
// missing or damaged.
// Joins the sub-files, in the order given, into OUT; optionally prints digests in the
// `qtxfs sha1` line format (output first, then each sub-file) and deletes the sub-files.
// OUT "-" is standard output, which then carries the data alone: digest lines go to stderr.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common/command_registry.h"
#include "cli/common/interrupt_watch.h"
#include "cli/common/json_outcome.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/common/terminal_progress.h"
#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/json_results.h"
#include "cli/qtxfs/merge_failure_text.h"
#include "cli/qtxfs/merge_repair.h"
#include "cli/qtxfs/merge_sources.h"
#include "engine/digest/digest_file.h"
#include "engine/merge/merge_job.h"
#include "engine/merge/merge_worker.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

int RunMerge(const GlobalOptions&, const ParsedArguments& args);

const Command kMerge{&kMergeSyntax, RunMerge};
const CommandRegistrar kRegistrar(kMerge);

// The job keeps paths as UTF-16; a path that would not survive the trip would name another
// file, so it is refused instead. Length is the system's to judge when the file is opened.
bool ToJobPath(const Command& command, const std::string& path, std::u16string& out, int& status) {
    if (!IsUsablePath(command, path)) {
        status = kExitUsage;
        return false;
    }
    out = FromUtf8(path);
    return true;
}

// Digest lines go where the data does not.
void PrintDigestLineTo(std::FILE* stream, std::u16string_view digest, const std::string& path) {
    if (stream == stdout) return PrintDigestLine(digest, path);
    const std::string line = DigestLineText(ToUtf8(digest), path);
    std::fwrite(line.data(), 1, line.size(), stream);
}

// The job lists a path once; joining a sub-file twice is what the user asked for, so it is
// refused rather than quietly joined once.
const std::string* RepeatedArgument(const std::vector<std::string>& subFiles) {
    std::set<std::string_view> seen;
    for (const auto& subFile : subFiles)
        if (!seen.insert(subFile).second) return &subFile;
    return nullptr;
}

// The output is complete whenever this runs; what is left to say is which sub-files are gone.
int ReportDeletions(const MergeOutcome& outcome, const std::string& output, std::size_t subFileCount,
                    const InterruptWatch& interrupts) {
    for (const auto& failure : outcome.failedDeletions) PrintError(failure);
    if (outcome.deletionStopped) {
        PrintError("qtxfs merge: interrupted while deleting the sub-files; " + output + " is complete; " +
                   std::to_string(outcome.deletedCount) + " of " + std::to_string(subFileCount) + " sub-files deleted" +
                   (outcome.deletedPaths.empty() ? "" : ":"));
        for (const auto& path : outcome.deletedPaths) PrintError("  " + ToUtf8(path));
        return interrupts.ExitStatus();
    }
    if (!outcome.failedDeletions.empty()) {
        PrintError("qtxfs merge: " + output + " is complete, but " + std::to_string(outcome.failedDeletions.size()) +
                   " of " + std::to_string(subFileCount) + " sub-files could not be deleted");
        return kExitFailure;
    }
    return kExitOk;
}

// -o - writes where nothing can be renamed into place or taken back: not onto a terminal, as
// other tools refuse, and not with --delete, as nothing shows the reader kept what it was sent.
int CheckStandardOutput(const std::string& output, bool deleteSubFiles) {
    if (output != "-") return kExitOk;
    if (deleteSubFiles)
        return UsageError(kMerge,
                          "--delete is refused with -o -: nothing shows that what standard output was sent was kept");
    if (::isatty(STDOUT_FILENO) == 1) {
        PrintError(
            "qtxfs merge: refusing to write binary data to a terminal; redirect standard output or give -o FILE");
        return kExitFailure;
    }
    return kExitOk;
}

// The --json outcome: the sub-files joined with their digests when taken, the output's digest,
// whether a digest file checked them, and how many sub-files were deleted.
void AddMergeResults(JsonWriter& json, const MergeJob& job, const MergeOutcome& outcome, bool checked) {
    json.Key("sub_files").BeginArray();
    for (std::size_t i = 0; i < job.EntryCount(); ++i) {
        const std::string name = ToUtf8(*job.EntryPath(i));
        const std::optional<std::u16string_view> digest = job.EntryDigestText(i);
        AddFileMember(json, name, FileSizeOf(name), digest ? *digest : std::u16string_view());
    }
    json.EndArray().Key("output_sha1");
    if (job.OutputDigest().empty())
        json.Null();
    else
        json.String(LowerHexText(job.OutputDigest()));
    json.Member("digests_checked", checked).Member("deleted", outcome.deletedCount);
}

int MergeBody(const ParsedArguments& args, JsonOutcome* json) {
    const std::string output = args.LastValue(OptionId::Output);
    const bool outputDigest = args.Has(OptionId::Sha1);
    const bool subFileDigests = args.Has(OptionId::Sha1SubFiles);
    const bool deleteSubFiles = args.Has(OptionId::Delete);
    const bool quiet = args.Has(OptionId::Quiet);
    if (output.empty()) return UsageError(kMerge, "no output file given (-o OUT)");
    if (json && output == "-") return UsageError(kMerge, "--json and -o - both want standard output");
    if (json) json->Members().Member("output", output);
    if (const int status = CheckStandardOutput(output, deleteSubFiles); status != kExitOk) return status;
    // Interrupts count from here: finding and matching the sub-files can take a while too.
    RunControl control;
    InterruptWatch interrupts(control);
    if (args.Has(OptionId::Repair))
        if (const int status = RepairBeforeMerge(kMerge, args, control, interrupts); status != kExitOk) return status;
    MergeSources sources;
    if (const int status = ResolveMergeSources(kMerge, args, control, sources); status != kExitOk) {
        if (status != kExitInterrupted) return status;
        PrintError("qtxfs merge: interrupted while finding the sub-files; " + output + " was not written");
        return interrupts.ExitStatus();
    }
    std::vector<std::string>& subFiles = sources.subFiles;
    std::optional<DigestFileContents>& expected = sources.expected;
    // Parts a digest file repeats are its fault, not the user's: the checked run names the lines.
    if (const std::string* repeated = RepeatedArgument(subFiles); repeated != nullptr && !sources.fromDigestFile)
        return UsageError(kMerge, "sub-file given more than once: " + *repeated);
    if (deleteSubFiles && sources.namesOutside)
        return UsageError(kMerge,
                          "--delete is refused: with --allow-outside the digest file names sub-files outside its "
                          "folder, and --delete deletes only inside it");

    MergeJob job;
    int status = kExitOk;
    std::u16string path;
    if (!ToJobPath(kMerge, output, path, status)) return status;
    job.SetOutputPath(path);
    const bool toStandardOutput = output == "-";
    if (toStandardOutput) job.SetOutputDescriptor(STDOUT_FILENO);
    std::FILE* const digestLines = toStandardOutput ? stderr : stdout;
    for (const auto& subFile : subFiles)
        if (!ToJobPath(kMerge, subFile, path, status)) return status;
    for (std::size_t i = 0; i < subFiles.size(); ++i) {
        if (i % 256 == 0 && control.IsCancelled()) {
            PrintError("qtxfs merge: interrupted; " + output + " was not written");
            return interrupts.ExitStatus();
        }
        job.AddFile(FromUtf8(subFiles[i]));
    }
    job.SetOutputDigest(outputDigest);
    job.SetSubFileDigests(subFileDigests);
    job.SetDeleteSubFiles(deleteSubFiles);
    const bool checked = expected.has_value();
    if (expected) {
        job.SetDeletionFolder(expected->directory.empty() ? std::filesystem::path(".") : expected->directory);
        job.SetExpectedDigests(std::move(*expected));
    }

    // Past a file size limit the write must fail with an error text, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that goes away early fails the write the same way, so the text can say how much
    // it had been sent.
    std::signal(SIGPIPE, SIG_IGN);
    TerminalProgress progress(quiet, args.Has(OptionId::Progress));
    // The engine names no activity while it joins; the line says what it is about.
    progress.Show(u"Merging files ...");
    const MergeOutcome outcome = RunMergeWorker(job, progress, control);
    if (outcome.kind == OutcomeKind::Succeeded)
        progress.Finish(RunSummaryText("merge", CountText(job.EntryCount(), "sub-file"), job.BytesWritten(),
                                       progress.ElapsedMilliseconds()));
    else
        progress.Finish();
    if (json) AddMergeResults(json->Members(), job, outcome, checked);
    job.Reset();
    for (const auto& leftover : job.RemovedLeftovers())
        PrintError("qtxfs merge: removed leftover temporary " + ToUtf8(leftover));
    if (outcome.kind == OutcomeKind::Cancelled) {
        if (job.StreamedBytes() > 0)
            PrintError("qtxfs merge: interrupted; " + std::to_string(job.StreamedBytes()) + " bytes were written to " +
                       output + " already");
        else
            PrintError("qtxfs merge: interrupted; " + output + " was not written");
        return interrupts.ExitStatus();
    }
    if (outcome.kind == OutcomeKind::Failed) {
        PrintError(MergeFailureLine(outcome, FromUtf8(output)));
        return kExitFailure;
    }
    if (outputDigest && !json) PrintDigestLineTo(digestLines, job.OutputDigest(), output);
    if (subFileDigests && !json) {
        for (std::size_t i = 0; i < job.EntryCount(); ++i)
            PrintDigestLineTo(digestLines, *job.EntryDigestText(i), ToUtf8(*job.EntryPath(i)));
    }
    return ReportDeletions(outcome, output, job.EntryCount(), interrupts);
}

int RunMerge(const GlobalOptions&, const ParsedArguments& args) {
    return RunWithJsonOutcome("merge", args.Has(OptionId::Json),
                              [&](JsonOutcome* json) { return MergeBody(args, json); });
}

}  // namespace
}  // namespace qtxfs::cli
