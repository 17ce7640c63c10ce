#include "cli/common/command_registry.h"

#include <algorithm>
#include <cstdio>

#include "cli/common/output.h"
#include "cli/common/terminal_text.h"

namespace qtxfs::cli {

namespace {
std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}
}  // namespace

void RegisterCommand(const Command& command) {
    auto& commands = Registry();
    commands.push_back(command);
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return std::string(a.syntax->name) < b.syntax->name; });
}

const std::vector<Command>& Commands() { return Registry(); }

int UsageError(const Command& command, const std::string& problem) {
    // The problem may quote an argument, and arguments can come from file names: PrintError
    // makes it safe, and a --json run keeps it with its other messages.
    SetMessageCommand(command.syntax->name);
    if (!problem.empty()) PrintError(std::string("qtxfs ") + command.syntax->name + ": " + problem);
    std::fprintf(stderr, "usage: qtxfs %s %s\n", command.syntax->name, command.syntax->usage);
    return kExitUsage;
}

}  // namespace qtxfs::cli
