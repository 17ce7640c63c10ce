#pragma once
// qtxfs sub-commands register themselves here, one source file each.
#include <optional>
#include <string>
#include <vector>

#include "cli/common/option_table.h"

namespace qtxfs::cli {

// Options given before the sub-command.
struct GlobalOptions {
    std::optional<std::string> configPath;  // --config FILE
};

// Exit codes shared by every sub-command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// Runs with the arguments its option table parsed; the help and usage errors are handled before.
using CommandFn = int (*)(const GlobalOptions& options, const ParsedArguments& args);

struct Command {
    const CommandSyntax* syntax;  // name, usage, summary and options
    CommandFn run;
};

void RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

struct CommandRegistrar {
    explicit CommandRegistrar(const Command& command) { RegisterCommand(command); }
};

// Prints "usage: qtxfs NAME USAGE" on stderr and returns kExitUsage.
int UsageError(const Command& command, const std::string& problem = {});

}  // namespace qtxfs::cli
