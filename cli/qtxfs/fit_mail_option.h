#pragma once
// --fit-mail SIZE of qtxfs plan and split: sub-files as large as an e-mail of at most SIZE bytes
// can carry, measured with the e-mail settings of the configuration.
#include <cstdint>
#include <optional>
#include <string>

#include "cli/common/command_registry.h"
#include "cli/common/option_table.h"

namespace qtxfs::cli {

struct FitMailOption {
    std::optional<std::uint64_t> limit;  // bytes of the largest e-mail

    // True when the option is --fit-mail; sets problem on a bad value.
    bool Take(const ParsedOption& option, std::string& problem);
};

struct CutOption;

// "give ..." when neither a cut option nor --fit-mail is given, or both; empty when one is.
std::string CutChoiceProblem(const CutOption& cut, const FitMailOption& fitMail);

// The sub-file size for the file, from the configuration's e-mail settings; prints on stderr
// the size and the largest e-mail it makes ("qtxfs COMMAND: --fit-mail ..."), or why there is
// none, then gives nothing.
std::optional<std::uint64_t> FitMailPartSize(const GlobalOptions& global, const std::string& commandName,
                                             const std::string& file, std::uint64_t limit);

}  // namespace qtxfs::cli
