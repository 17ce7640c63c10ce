// qtxfs merge -o OUT [--sha1] [--sha1-subfiles] [--delete] [--quiet] SUBFILE...
// Joins the sub-files, in the order given, into OUT; optionally prints digests in the
// `qtxfs sha1` line format (output first, then each sub-file) and deletes the sub-files.
#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common/command_registry.h"
#include "cli/common/interrupt_watch.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/common/terminal_progress.h"
#include "engine/merge_job.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

int RunMerge(const GlobalOptions&, const std::vector<std::string>& args);

const Command kMerge{"merge", "-o OUT [--sha1] [--sha1-subfiles] [--delete] [--quiet] SUBFILE...",
                     "join sub-files, in the order given, into one file", RunMerge};
const CommandRegistrar kRegistrar(kMerge);

// The job keeps paths as UTF-16 of bounded length; a path that would not survive the trip
// would name another file, so it is refused instead.
bool ToJobPath(const Command& command, const std::string& path, std::u16string& out, int& status) {
    if (!IsUsablePath(command, path)) {
        status = kExitUsage;
        return false;
    }
    out = FromUtf8(path);
    if (out.size() > PathText::kMaxLength) {
        status = UsageError(command, "path longer than " + std::to_string(PathText::kMaxLength) +
                                         " characters: " + path);
        return false;
    }
    return true;
}

// The job lists a path once; joining a sub-file twice is what the user asked for, so it is
// refused rather than quietly joined once.
const std::string* RepeatedArgument(const std::vector<std::string>& subFiles) {
    std::set<std::string_view> seen;
    for (const auto& subFile : subFiles)
        if (!seen.insert(subFile).second) return &subFile;
    return nullptr;
}

int RunMerge(const GlobalOptions&, const std::vector<std::string>& args) {
    std::string output;
    bool outputDigest = false, subFileDigests = false, deleteSubFiles = false, quiet = false;
    std::vector<std::string> subFiles;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            subFiles.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-o" || arg == "--output") {
            if (i + 1 >= args.size()) return UsageError(kMerge, arg + " needs a file");
            output = args[++i];
        } else if (arg.rfind("--output=", 0) == 0) {
            output = arg.substr(9);
        } else if (arg == "--sha1") {
            outputDigest = true;
        } else if (arg == "--sha1-subfiles") {
            subFileDigests = true;
        } else if (arg == "--delete") {
            deleteSubFiles = true;
        } else if (arg == "--quiet" || arg == "-q") {
            quiet = true;
        } else {
            return UsageError(kMerge, "unknown option " + arg);
        }
    }
    if (output.empty()) return UsageError(kMerge, "no output file given (-o OUT)");
    if (subFiles.empty()) return UsageError(kMerge, "no sub-file given");
    if (const std::string* repeated = RepeatedArgument(subFiles))
        return UsageError(kMerge, "sub-file given more than once: " + *repeated);

    MergeJob job;
    int status = kExitOk;
    std::u16string path;
    if (!ToJobPath(kMerge, output, path, status)) return status;
    job.SetOutputPath(path);
    for (const auto& subFile : subFiles)
        if (!ToJobPath(kMerge, subFile, path, status)) return status;
    for (const auto& subFile : subFiles) job.AddFile(FromUtf8(subFile));
    job.SetOutputDigest(outputDigest);
    job.SetSubFileDigests(subFileDigests);
    job.SetDeleteSubFiles(deleteSubFiles);

    // Past a file size limit the write must fail with an error text, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
    RunControl control;
    InterruptWatch interrupts(control);
    TerminalProgress progress(quiet);
    job.SetProgressTarget(&progress);
    const bool ok = job.Run(&control);
    progress.Finish();
    job.Reset();
    if (!ok) {
        if (interrupts.Interrupted()) {
            PrintError("qtxfs merge: interrupted; " + output + " is incomplete");
            return interrupts.ExitStatus();
        }
        PrintError("Failed to merge files.");
        PrintError(job.ErrorText());
        return kExitFailure;
    }
    if (job.DeletionStopped()) {
        PrintError("qtxfs merge: interrupted while deleting the sub-files; " + output + " is complete; " +
                   std::to_string(job.DeletedCount()) + " of " + std::to_string(job.EntryCount()) +
                   " sub-files deleted");
    }
    if (outputDigest) PrintDigestLine(job.OutputDigest(), output);
    if (subFileDigests) {
        for (std::size_t i = 0; i < job.EntryCount(); ++i) PrintDigestLine(*job.EntryDigestText(i), ToUtf8(*job.EntryPath(i)));
    }
    return kExitOk;
}

}  // namespace
}  // namespace qtxfs::cli
