// qtxfs repair [--quiet] FILE.par2
// Checks every file of a PAR 2.0 recovery set block by block and rebuilds the missing and
// damaged ones; sets this program makes beside a split and sets par2 made over the files of one
// folder alike. Says per file what was found and what was done; exit status 0 when the set is
// whole (already, or now), 1 when it cannot be made whole (too little recovery data: how many
// blocks are missing and how many are there; nothing is written then), 2 for wrong usage.
#include <cstdio>
#include <string>

#include "cli/common/command_registry.h"
#include "cli/common/interrupt_watch.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/common/terminal_progress.h"
#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/repair_report_text.h"
#include "engine/recovery/recovery_repair.h"

namespace qtxfs::cli {
namespace {

int RunRepair(const GlobalOptions&, const ParsedArguments& args);

const Command kRepair{&kRepairSyntax, RunRepair};
const CommandRegistrar kRegistrar(kRepair);

std::string FileCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

int RunRepair(const GlobalOptions&, const ParsedArguments& args) {
    const bool quiet = args.Has(OptionId::Quiet);
    if (args.operands.empty()) return UsageError(kRepair, "no recovery file given");
    // The set's other recovery files are found beside the one named.
    if (args.operands.size() > 1) return UsageError(kRepair, "one recovery file (FILE.par2) per run");
    const std::string& par2File = args.operands.front();
    if (!IsUsablePath(kRepair, par2File)) return kExitUsage;
    if (!IsReadableInput(kRepair, par2File)) return kExitFailure;

    RunControl control;
    InterruptWatch interrupts(control);
    TerminalProgress progress(quiet, args.Has(OptionId::Progress));
    RepairReport report;
    std::u16string errorText;
    const bool whole = RepairRecoverySet(par2File, &control, &progress, report, errorText);
    progress.Finish();
    for (const std::string& line : SetFileLines(report)) std::printf("%s\n", line.c_str());
    if (interrupts.Interrupted() || control.IsCancelled()) {
        const std::size_t repaired = RepairedNames(report).size();
        PrintError("qtxfs repair: interrupted; " +
                   (repaired == 0 ? std::string("no file was rebuilt") : FileCount(repaired) + " rebuilt before"));
        return interrupts.ExitStatus();
    }
    if (!whole) {
        PrintError(RecoveryErrorLine("repair", errorText));
        return kExitFailure;
    }
    const std::size_t repaired = RepairedNames(report).size();
    if (repaired == 0)
        std::printf("The set is whole (%s); nothing to repair.\n", FileCount(report.files.size()).c_str());
    else
        std::printf("Repaired %s; the set is whole (%s).\n", FileCount(repaired).c_str(),
                    FileCount(report.files.size()).c_str());
    return kExitOk;
}

}  // namespace
}  // namespace qtxfs::cli
