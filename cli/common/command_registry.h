#pragma once
// qtxfs sub-commands register themselves here, one source file each.
#include <optional>
#include <string>
#include <vector>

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

using CommandFn = int (*)(const GlobalOptions& options, const std::vector<std::string>& args);

struct Command {
    const char* name;
    const char* usage;    // one line: arguments after the name
    const char* summary;  // one line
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
