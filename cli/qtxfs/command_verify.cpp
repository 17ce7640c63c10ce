// qtxfs verify [--quiet] FILE.sha1...
// Checks the files a digest file lists, as sha1sum -c does: "NAME: OK", "NAME: FAILED" or
// "NAME: MISSING" per line. The line of the whole file a split was made from (its name is the
// stem of the parts' numbered names) may be missing, since the receiving side of a split need not
// have it: its absence is shown but is no failure.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/common/command_registry.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/qtxfs/command_syntax.h"
#include "engine/digest/verify_outcome.h"

namespace qtxfs::cli {
namespace {

int RunVerify(const GlobalOptions&, const ParsedArguments& args);

const Command kVerify{&kVerifySyntax, RunVerify};
const CommandRegistrar kRegistrar(kVerify);

int RunVerify(const GlobalOptions&, const ParsedArguments& args) {
    const bool quiet = args.Has(OptionId::Quiet);
    const std::vector<std::string>& files = args.operands;
    if (files.empty()) return UsageError(kVerify, "no digest file given");
    for (const auto& file : files)
        if (!IsUsablePath(kVerify, file)) return kExitUsage;

    int status = kExitOk;
    for (const auto& file : files) {
        const VerifyOutcome outcome = VerifyDigestFile(file);
        if (outcome.kind == OutcomeKind::Failed) status = kExitFailure;
        if (!outcome.errorText.empty()) {
            PrintError(outcome.errorText);
            continue;
        }
        for (const DigestLineResult& line : outcome.lines) {
            if (quiet && !line.failed) continue;
            const char* word = line.check == DigestCheck::Ok       ? "OK"
                               : line.check == DigestCheck::Failed ? "FAILED"
                                                                   : "MISSING";
            std::printf("%s: %s\n", DigestLineNameText(line.name).c_str(), word);
        }
    }
    return status;
}

}  // namespace
}  // namespace qtxfs::cli
