#include "cli/qtxfs/merge_repair.h"

#include <filesystem>

#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/common/terminal_progress.h"
#include "cli/common/terminal_text.h"
#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/repair_report_text.h"
#include "engine/digest/digest_file.h"
#include "engine/merge/recovery_files_beside.h"
#include "engine/recovery/recovery_repair.h"

namespace qtxfs::cli {
namespace {

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The digest file that names the parts, as the merge will read it: the one given with --check or
// as the only operand.
std::string DigestFileOf(const ParsedArguments& args) {
    const std::string check = args.LastValue(OptionId::Check);
    if (!check.empty()) return check;
    if (!args.Has(OptionId::Series) && args.operands.size() == 1 && EndsWith(args.operands[0], ".sha1"))
        return args.operands[0];
    return {};
}

std::string Shown(const std::filesystem::path& path) { return TerminalSafeText(path.string(), LineBreaks::Escape); }

}  // namespace

int RepairBeforeMerge(const Command& command, const ParsedArguments& args, RunControl& control,
                      const InterruptWatch& interrupts) {
    const std::string output = args.LastValue(OptionId::Output);
    if (args.operands.empty()) return kExitOk;  // the merge says what is wrong
    const std::string digestFile = DigestFileOf(args);
    const std::string& named = digestFile.empty() ? args.operands.front() : digestFile;
    if (!IsUsablePath(command, named)) return kExitUsage;

    std::filesystem::path par2File;
    if (!digestFile.empty()) {
        DigestFileContents contents;
        std::u16string ignored;  // the merge reports an unreadable digest file itself
        const bool listed = ReadDigestFile(digestFile, contents, ignored);
        par2File = RecoveryFileOfDigestFile(digestFile, listed ? &contents : nullptr);
    } else {
        par2File = RecoveryFileOfPart(named);
    }
    if (par2File.empty()) {
        const std::filesystem::path expected = ExpectedRecoveryFile(named);
        PrintError("qtxfs merge: --repair: there is no recovery file" +
                   (expected.empty() ? std::string() : " " + Shown(expected)) +
                   " beside the sub-files; they are merged as they are");
        return kExitOk;
    }

    TerminalProgress progress(args.Has(OptionId::Quiet), args.Has(OptionId::Progress));
    RepairReport report;
    std::u16string errorText;
    const bool whole = RepairRecoverySet(par2File, &control, &progress, report, errorText);
    progress.Finish();
    if (interrupts.Interrupted() || control.IsCancelled()) {
        PrintError("qtxfs merge: interrupted while repairing the sub-files; " + output + " was not written");
        return interrupts.ExitStatus();
    }
    const std::vector<std::string> lines = SetFileLines(report);
    if (!whole) {
        PrintError(RecoveryErrorLine("merge", errorText));
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (report.files[i].state != SetFileState::Complete) PrintError("  " + lines[i]);
        PrintError("qtxfs merge: the sub-files could not be repaired with " + Shown(par2File) + "; " + output +
                   " was not written");
        return kExitFailure;
    }
    if (RepairedNames(report).empty()) return kExitOk;
    PrintError("qtxfs merge: repaired the sub-files with " + Shown(par2File) + " first:");
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (report.files[i].repaired) PrintError("  " + lines[i]);
    return kExitOk;
}

}  // namespace qtxfs::cli
