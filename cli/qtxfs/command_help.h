#pragma once
// The option tables behind `qtxfs COMMAND --help`; the manual page and the shell completion
// are checked against them.
#include <cstdio>
#include <string>
#include <vector>

namespace qtxfs::cli {

struct OptionHelp {
    const char* names;     // "-o, --output DIR"
    const char* meaning;   // one line
    const char* fallback;  // what holds when the option is not given
};

// Every command with a help table, in name order.
std::vector<std::string> HelpedCommands();

// The options of one command, in the order the help lists them; empty for an unknown name.
const std::vector<OptionHelp>& OptionsOf(const std::string& command);

// True when the arguments ask for the command's help rather than running it. A lone value
// such as the VALUE of `config set` is taken as it is, so only config's first word counts.
bool AsksForHelp(const std::string& command, const std::vector<std::string>& args);

void PrintCommandHelp(const std::string& command, std::FILE* out);

}  // namespace qtxfs::cli
