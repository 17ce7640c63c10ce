#pragma once
// What every qtxfs command accepts: its usage line, summary and option table. The parser, the
// help, the bash completion and the manual check all read these, and nothing else.
#include <span>

#include "cli/common/option_table.h"

namespace qtxfs::cli {

// The options of every command; a row shared by several commands keeps one id.
enum class OptionId {
    Output,
    Bytes,
    Kb,
    Mb,
    Lines,
    Only,
    Sha1,
    Sha1SubFiles,
    NoDigestFile,
    Terminator,
    Quiet,
    Compress,
    Format,
    Level,
    Workdir,
    Email,
    Ftp,
    Delete,
    Check,
    Series,
    AllowOutside,
    Replace,
    FitMail,
    All,
    Recovery,
    RecoveryBlocks,
    BlockSize,
    RecoveryFiles,
    Memory,
    Repair,
    Size,
    Fit,
    Progress,
    Json,
    Name,
};

inline OptionId IdOf(const ParsedOption& option) { return static_cast<OptionId>(option.row->id); }

extern const CommandSyntax kSha1Syntax;
extern const CommandSyntax kCountSyntax;
extern const CommandSyntax kPlanSyntax;
extern const CommandSyntax kSplitSyntax;
extern const CommandSyntax kMergeSyntax;
extern const CommandSyntax kVerifySyntax;
extern const CommandSyntax kRepairSyntax;
extern const CommandSyntax kConfigSyntax;
extern const CommandSyntax kDeliverSyntax;

// Every command, in name order.
std::span<const CommandSyntax* const> CommandSyntaxes();

}  // namespace qtxfs::cli
