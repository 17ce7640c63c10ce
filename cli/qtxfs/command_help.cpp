#include "cli/qtxfs/command_help.h"

#include <string>

namespace qtxfs::cli {
namespace {

void PrintRow(const std::string& names, const char* meaning, const std::string& fallback, std::FILE* out) {
    std::fprintf(out, "  %-24s %s", names.c_str(), meaning);
    if (fallback.rfind("required", 0) == 0)
        std::fprintf(out, " (%s)", fallback.c_str());
    else if (fallback != "-")
        std::fprintf(out, " (default: %s)", fallback.c_str());
    std::fputc('\n', out);
}

}  // namespace

void PrintCommandHelp(const CommandSyntax& command, std::FILE* out) {
    std::fprintf(out, "usage: qtxfs [--config FILE] %s %s\n\n%s.\n\n", command.name, command.usage, command.summary);
    if (!command.actions.empty()) {
        std::fprintf(out, "Actions:\n");
        for (const ActionRow& action : command.actions) PrintRow(action.words, action.meaning, "-", out);
        std::fputc('\n', out);
    }
    std::fprintf(out, "Options:\n");
    for (const OptionRow& option : command.options) PrintRow(OptionNames(option), option.meaning, option.fallback, out);
    // The parser takes these two on every command.
    PrintRow("--",
             command.actions.empty() ? "everything after it is a file name"
                                     : "everything after it is the action and its words",
             "-", out);
    PrintRow("--help", "print this help and exit", "-", out);
}

}  // namespace qtxfs::cli
