#pragma once
// Which sub-files a merge joins, in which order, and the digests they must match: the files
// given, the parts a digest file lists, or a numbered series found from one member.
#include <optional>
#include <string>
#include <vector>

#include "cli/common/command_registry.h"
#include "engine/digest/digest_file.h"
#include "platform/run_control.h"

namespace qtxfs::cli {

struct MergeSources {
    std::vector<std::string> subFiles;           // in merge order
    std::optional<DigestFileContents> expected;  // set for a checked merge
    bool fromDigestFile = false;                 // the digest file chose the sub-files
    // Some line naming a sub-file leads out of the digest file's folder (--allow-outside let it).
    bool namesOutside = false;
};

// Long searches stop once control is cancelled (an interrupt), returning kExitInterrupted with
// nothing printed. kExitOk with sources filled in, or the exit status after the error was printed.
int ResolveMergeSources(const Command& command, const ParsedArguments& args, RunControl& control,
                        MergeSources& sources);

}  // namespace qtxfs::cli
