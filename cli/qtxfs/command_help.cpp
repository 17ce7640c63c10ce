#include "cli/qtxfs/command_help.h"

#include <map>

#include "cli/common/command_registry.h"

namespace qtxfs::cli {
namespace {

constexpr OptionHelp kHelp{"--help", "print this help and exit", "-"};
constexpr OptionHelp kQuiet{"--quiet", "no progress line on standard error", "progress shown on a terminal"};
constexpr OptionHelp kTerminator{"--terminator cr|lf|crlf", "what ends a line",
                                 "LINE_TERMINATOR from the configuration, else crlf"};
constexpr OptionHelp kBytes{"--bytes N", "sub-files of N bytes", "required: one of --bytes, --kb, --mb, --lines"};
constexpr OptionHelp kKb{"--kb N", "sub-files of N KiB (N x 1024 bytes)", "-"};
constexpr OptionHelp kMb{"--mb N", "sub-files of N MiB (N x 1048576 bytes)", "-"};
constexpr OptionHelp kLines{"--lines N", "sub-files of N lines each (the lines are counted first)", "-"};
constexpr OptionHelp kEnd{"--", "everything after it is a file name", "-"};

const std::map<std::string, std::vector<OptionHelp>>& Tables() {
    static const std::map<std::string, std::vector<OptionHelp>> tables{
        {"sha1", {kEnd, kHelp}},
        {"count", {kTerminator, kQuiet, kEnd, kHelp}},
        {"plan", {kBytes, kKb, kMb, kLines, kTerminator, kQuiet, kEnd, kHelp}},
        {"split",
         {{"-o, --output DIR", "directory the sub-files are written to", "required"},
          kBytes,
          kKb,
          kMb,
          kLines,
          {"--only LIST", "write only these sub-files, numbers and ranges such as 2,5-7", "every sub-file"},
          {"--sha1", "print the SHA-1 digest of the input", "off"},
          {"--sha1-subfiles", "print the SHA-1 digest of every sub-file written and write DIR/FILE.sha1", "off"},
          {"--no-digest-file", "with --sha1-subfiles, do not write DIR/FILE.sha1", "the digest file is written"},
          kTerminator,
          kQuiet,
          {"--compress", "also pack every sub-file into an archive beside it", "off"},
          {"--format zip|7z", "archive format, with --compress", "COMPRESSION_FILE_FORMAT from the configuration"},
          {"--level N", "compression level 0 (store) to 10 (maximum), with --compress",
           "COMPRESSION_RATIO from the configuration"},
          {"--workdir DIR", "where archives are built before they are moved, with --compress",
           "COMPRESSION_TEMP_WORKING_DIRECTORY from the configuration"},
          {"--email", "mail every sub-file with the configured e-mail settings", "off"},
          {"--ftp", "upload every sub-file with the configured FTP settings", "off"},
          kEnd,
          kHelp}},
        {"merge",
         {{"-o, --output OUT", "the file the sub-files are joined into", "required"},
          {"--sha1", "print the SHA-1 digest of the output", "off"},
          {"--sha1-subfiles", "print the SHA-1 digest of every sub-file", "off"},
          {"--delete", "delete the sub-files once the output is safely on disk", "off"},
          {"--check FILE.sha1", "check every sub-file (and the output) against this digest file", "no check"},
          {"--series", "merge the whole numbered series of the one sub-file given", "the sub-files given"},
          {"-q, --quiet", "no progress line on standard error", "progress shown on a terminal"},
          kEnd,
          kHelp}},
        {"verify",
         {{"-q, --quiet", "print only the files that fail or are missing", "a line for every file"}, kEnd, kHelp}},
        {"config",
         {{"path", "print where the configuration file is", "-"},
          {"list", "print KEY=VALUE for every setting, in file order", "-"},
          {"get KEY", "print one setting's value (passwords only in protected form)", "-"},
          {"set KEY [VALUE]", "change one setting; without VALUE it is read from standard input", "-"},
          kHelp}},
    };
    return tables;
}

}  // namespace

std::vector<std::string> HelpedCommands() {
    std::vector<std::string> names;
    for (const auto& [name, options] : Tables()) names.push_back(name);
    return names;
}

const std::vector<OptionHelp>& OptionsOf(const std::string& command) {
    static const std::vector<OptionHelp> none;
    const auto found = Tables().find(command);
    return found == Tables().end() ? none : found->second;
}

bool AsksForHelp(const std::string& command, const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help") return true;
        if (arg == "--" || command == "config") return false;
    }
    return false;
}

void PrintCommandHelp(const std::string& command, std::FILE* out) {
    for (const Command& c : Commands()) {
        if (command != c.name) continue;
        std::fprintf(out, "usage: qtxfs [--config FILE] %s %s\n\n%s.\n\n", c.name, c.usage, c.summary);
        std::fprintf(out, command == "config" ? "Actions:\n" : "Options:\n");
        for (const OptionHelp& option : OptionsOf(command)) {
            std::fprintf(out, "  %-24s %s", option.names, option.meaning);
            const std::string fallback = option.fallback;
            if (fallback.rfind("required", 0) == 0)
                std::fprintf(out, " (%s)", option.fallback);
            else if (fallback != "-")
                std::fprintf(out, " (default: %s)", option.fallback);
            std::fputc('\n', out);
        }
        return;
    }
}

}  // namespace qtxfs::cli
