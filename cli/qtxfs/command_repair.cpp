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
#include "cli/common/json_outcome.h"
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

std::string_view StateWord(SetFileState state) {
    switch (state) {
        case SetFileState::Complete: return "complete";
        case SetFileState::Damaged: return "damaged";
        case SetFileState::Missing: return "missing";
    }
    return "";
}

// The --json outcome: every file of the set as it was found and whether it was rebuilt, the
// blocks missing and the recovery blocks there were.
void AddRepairResults(JsonWriter& json, const RepairReport& report, bool whole) {
    json.Key("files").BeginArray();
    for (const SetFileReport& file : report.files) {
        json.BeginObject()
            .Member("name", file.name)
            .Member("size", file.length)
            .Member("found", StateWord(file.state))
            .Member("blocks", file.blocks)
            .Member("good_blocks", file.goodBlocks)
            .Key("found_as");
        if (file.foundAs.empty())
            json.Null();
        else
            json.String(file.foundAs.string());
        json.Member("repaired", file.repaired).EndObject();
    }
    json.EndArray()
        .Member("blocks_missing", report.blocksMissing)
        .Member("recovery_blocks", report.recoveryBlocks)
        .Member("repaired", static_cast<std::uint64_t>(RepairedNames(report).size()))
        .Member("whole", whole);
}

int RepairBody(const ParsedArguments& args, JsonOutcome* json) {
    const bool quiet = args.Has(OptionId::Quiet);
    if (args.operands.empty()) return UsageError(kRepair, "no recovery file given");
    // The set's other recovery files are found beside the one named.
    if (args.operands.size() > 1) return UsageError(kRepair, "one recovery file (FILE.par2) per run");
    const std::string& par2File = args.operands.front();
    if (!IsUsablePath(kRepair, par2File)) return kExitUsage;
    if (!IsReadableInput(kRepair, par2File)) return kExitFailure;
    if (json) json->Members().Member("recovery_file", par2File);

    RunControl control;
    InterruptWatch interrupts(control);
    TerminalProgress progress(quiet, args.Has(OptionId::Progress));
    RepairReport report;
    std::u16string errorText;
    const bool whole = RepairRecoverySet(par2File, &control, &progress, report, errorText);
    progress.Finish();
    if (json)
        AddRepairResults(json->Members(), report, whole && !control.IsCancelled());
    else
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
    if (json) return kExitOk;
    if (repaired == 0)
        std::printf("The set is whole (%s); nothing to repair.\n", FileCount(report.files.size()).c_str());
    else
        std::printf("Repaired %s; the set is whole (%s).\n", FileCount(repaired).c_str(),
                    FileCount(report.files.size()).c_str());
    return kExitOk;
}

int RunRepair(const GlobalOptions&, const ParsedArguments& args) {
    return RunWithJsonOutcome("repair", args.Has(OptionId::Json),
                              [&](JsonOutcome* json) { return RepairBody(args, json); });
}

}  // namespace
}  // namespace qtxfs::cli
