// qtxfs: the command-line front end on the split and merge engine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/common/command_registry.h"
#include "cli/common/output.h"
#include "cli/common/terminal_text.h"
#include "cli/qtxfs/command_help.h"
#include "platform/text_conversion.h"

namespace {

using qtxfs::cli::Commands;

void PrintHelp(std::FILE* out) {
    std::fprintf(out,
                 "usage: qtxfs [--config FILE] COMMAND [ARGS...]\n"
                 "       qtxfs --help | --version\n\n"
                 "Splits, merges, counts and fingerprints very large files.\n\n"
                 "Commands:\n");
    for (const auto& c : Commands()) {
        std::fprintf(out, "  %-8s %s\n", c.syntax->name, c.syntax->summary);
        std::fprintf(out, "           qtxfs %s %s\n", c.syntax->name, c.syntax->usage);
    }
    std::fprintf(out,
                 "\nOptions:\n"
                 "  --config FILE  use this configuration file (default: $XDG_CONFIG_HOME/qtxfilesplitter/"
                 "qtxfilesplitter.cfg)\n"
                 "  --help         print this help; after a command, that command's options\n"
                 "  --version      print the version\n");
}

}  // namespace

int Main(int argc, char** argv) {
    qtxfs::cli::GlobalOptions options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp(stdout);
            return qtxfs::cli::kExitOk;
        }
        if (arg == "--version") {
            std::printf("qtxfs %s\n", QTXFS_VERSION);
            return qtxfs::cli::kExitOk;
        }
        if (arg == "--config") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qtxfs: --config needs a file\n");
                return qtxfs::cli::kExitUsage;
            }
            options.configPath = argv[++i];
        } else if (arg.rfind("--config=", 0) == 0) {
            options.configPath = arg.substr(9);
        } else {
            break;
        }
        if (!qtxfs::IsUtf8(*options.configPath)) {
            std::fprintf(stderr, "qtxfs: not a UTF-8 path: %s\n",
                         qtxfs::cli::TerminalSafeText(*options.configPath, qtxfs::cli::LineBreaks::Escape).c_str());
            return qtxfs::cli::kExitUsage;
        }
    }
    if (i >= argc) {
        PrintHelp(stderr);
        return qtxfs::cli::kExitUsage;
    }
    const std::string name = argv[i];
    for (const auto& c : Commands()) {
        if (name != c.syntax->name) continue;
        qtxfs::cli::SetMessageCommand(c.syntax->name);
        const std::vector<std::string> args(argv + i + 1, argv + argc);
        qtxfs::cli::ParsedArguments parsed;
        const std::string problem = qtxfs::cli::ParseArguments(*c.syntax, args, parsed);
        if (!problem.empty()) return qtxfs::cli::UsageError(c, problem);
        if (parsed.help) {
            qtxfs::cli::PrintCommandHelp(*c.syntax, stdout);
            return qtxfs::cli::kExitOk;
        }
        return c.run(options, parsed);
    }
    std::fprintf(stderr, "qtxfs: unknown command '%s'\n",
                 qtxfs::cli::TerminalSafeText(name, qtxfs::cli::LineBreaks::Escape).c_str());
    PrintHelp(stderr);
    return qtxfs::cli::kExitUsage;
}

int main(int argc, char** argv) { return qtxfs::cli::FinishStandardOutput(Main(argc, argv)); }
