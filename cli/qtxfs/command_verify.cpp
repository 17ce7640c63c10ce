// qtxfs verify [--quiet] FILE.sha1...
// Checks the files a digest file lists, as sha1sum -c does: "NAME: OK", "NAME: FAILED" or
// "NAME: MISSING" per line. The line of the whole file a split was made from (its name is the
// stem of the parts' numbered names) may be missing, since the receiving side of a split need not
// have it: its absence is shown but is no failure. The recovery files a split lists (NAME.par2,
// NAME.volXX+YY.par2) are checked like any line. When a part is missing or damaged and the
// set's recovery files are beside the digest file, a last line says whether they can rebuild it.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/common/command_registry.h"
#include "cli/common/json_outcome.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/common/terminal_text.h"
#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/repair_report_text.h"
#include "engine/digest/verify_outcome.h"
#include "engine/digest/whole_file_line.h"
#include "engine/merge/recovery_files_beside.h"
#include "engine/recovery/recovery_repair.h"

namespace qtxfs::cli {
namespace {

int RunVerify(const GlobalOptions&, const ParsedArguments& args);

const Command kVerify{&kVerifySyntax, RunVerify};
const CommandRegistrar kRegistrar(kVerify);

bool PartFailed(const VerifyOutcome& outcome) {
    for (const DigestLineResult& line : outcome.lines)
        if (line.failed && !IsPar2FileName(FileNameOf(line.name))) return true;
    return false;
}

// "NAME.par2: repairable (3 blocks missing, 10 recovery blocks available)", or "not
// repairable"; the exit status stays that of the digest lines. With --json the same goes into
// the digest file's "recovery" member.
void ReportRecoverability(const std::string& digestFile, JsonWriter* json) {
    DigestFileContents contents;
    std::u16string ignored;
    const bool listed = ReadDigestFile(digestFile, contents, ignored);
    const std::filesystem::path par2File = RecoveryFileOfDigestFile(digestFile, listed ? &contents : nullptr);
    if (par2File.empty()) return;
    if (json) json->Key("recovery").BeginObject().Member("file", par2File.string());
    RepairReport report;
    std::u16string errorText;
    const std::string name = TerminalSafeText(par2File.string(), LineBreaks::Escape);
    if (!CheckRecoverySet(par2File, nullptr, nullptr, report, errorText)) {
        PrintError(RecoveryErrorLine("verify", errorText));
        if (json) json->Member("error", errorText).EndObject();
        return;
    }
    if (json) {
        json->Member("repairable", report.Repairable())
            .Member("blocks_missing", report.blocksMissing)
            .Member("recovery_blocks", report.recoveryBlocks)
            .EndObject();
        return;
    }
    std::printf("%s: %s (%s)\n", name.c_str(), report.Repairable() ? "repairable" : "not repairable",
                BlockCountsText(report).c_str());
}

std::string_view CheckWord(DigestCheck check) {
    return check == DigestCheck::Ok ? "ok" : check == DigestCheck::Failed ? "failed" : "missing";
}

// {"digest_file", "error", "files": [{"name", "result", "failed"}]}, still open for "recovery".
void BeginDigestFileResults(JsonWriter& json, const std::string& file, const VerifyOutcome& outcome) {
    json.BeginObject().Member("digest_file", file).Key("error");
    if (outcome.errorText.empty())
        json.Null();
    else
        json.String(outcome.errorText);
    json.Key("files").BeginArray();
    for (const DigestLineResult& line : outcome.lines)
        json.BeginObject()
            .Member("name", line.name)
            .Member("result", CheckWord(line.check))
            .Member("failed", line.failed)
            .EndObject();
    json.EndArray();
}

int VerifyBody(const ParsedArguments& args, JsonOutcome* json) {
    const bool quiet = args.Has(OptionId::Quiet);
    const std::vector<std::string>& files = args.operands;
    if (files.empty()) return UsageError(kVerify, "no digest file given");
    for (const auto& file : files)
        if (!IsUsablePath(kVerify, file)) return kExitUsage;

    int status = kExitOk;
    JsonWriter* results = json ? &json->Members() : nullptr;
    if (results) results->Key("digest_files").BeginArray();
    for (const auto& file : files) {
        const VerifyOutcome outcome = VerifyDigestFile(file);
        if (outcome.kind == OutcomeKind::Failed) status = kExitFailure;
        if (results) BeginDigestFileResults(*results, file, outcome);
        if (!outcome.errorText.empty()) {
            PrintError(outcome.errorText);
            if (results) results->EndObject();
            continue;
        }
        for (const DigestLineResult& line : outcome.lines) {
            if (results || (quiet && !line.failed)) continue;
            const char* word = line.check == DigestCheck::Ok       ? "OK"
                               : line.check == DigestCheck::Failed ? "FAILED"
                                                                   : "MISSING";
            std::printf("%s: %s\n", DigestLineNameText(line.name).c_str(), word);
        }
        if (PartFailed(outcome)) {
            // The check reads every file of the set again; the lines above are out first.
            std::fflush(stdout);
            ReportRecoverability(file, results);
        }
        if (results) results->EndObject();
    }
    if (results) results->EndArray();
    return status;
}

int RunVerify(const GlobalOptions&, const ParsedArguments& args) {
    return RunWithJsonOutcome("verify", args.Has(OptionId::Json),
                              [&](JsonOutcome* json) { return VerifyBody(args, json); });
}

}  // namespace
}  // namespace qtxfs::cli
