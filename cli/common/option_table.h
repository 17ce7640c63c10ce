#pragma once
// A command's options as a table, and the one parser that walks it. The help, the shell
// completion and the manual check read the same rows, so what they show is what is parsed.
#include <span>
#include <string>
#include <vector>

namespace qtxfs::cli {

// What the shell completion offers for an option's value.
enum class ValueCompletion {
    Nothing,    // free text such as a number
    File,       // a file name
    Directory,  // a directory name
    Words,      // the words the value name lists: "cr|lf|crlf"
};

struct OptionRow {
    int id;                 // what the command reads the option by
    const char* longName;   // "--output"
    const char* shortName;  // "-o", or nullptr
    const char* valueName;  // "DIR", or nullptr for an option without a value
    const char* meaning;    // one line
    const char* fallback;   // what holds without it: "-" (nothing to say), "required..." or the default
    ValueCompletion completion = ValueCompletion::Nothing;

    bool TakesValue() const { return valueName != nullptr; }
};

// A word that selects what a command does (config's path, list, get, set) and its operands.
struct ActionRow {
    const char* words;  // "get KEY"
    const char* meaning;
};

struct CommandSyntax {
    const char* name;
    const char* usage;    // one line: arguments after the name
    const char* summary;  // one line
    std::span<const OptionRow> options;
    // A command with actions takes its options before the action only: what follows the action
    // (a setting's value, say) is taken as it is, even "--help" or "-5".
    std::span<const ActionRow> actions = {};
};

struct ParsedOption {
    const OptionRow* row;
    std::string value;  // empty for an option without a value
};

struct ParsedArguments {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string> operands;  // every other argument, in order
    bool help = false;                  // --help came before anything wrong; the rest is not read

    template <typename Id>
    bool Has(Id id) const {
        return FindLast(static_cast<int>(id)) != nullptr;
    }
    // The value of the last one given (a later one overrides), or empty.
    template <typename Id>
    std::string LastValue(Id id) const {
        const ParsedOption* found = FindLast(static_cast<int>(id));
        return found == nullptr ? std::string() : found->value;
    }

private:
    const ParsedOption* FindLast(int id) const;
};

// Walks the arguments after the command name: "--opt value", "--opt=value", "-o value", options
// anywhere among the operands (before the action, for a command with actions), "--" ends the
// options, and "--help" asks for the help. Returns the usage problem (an unknown option, a
// missing value, a value given to an option that takes none), or empty.
std::string ParseArguments(const CommandSyntax& syntax, const std::vector<std::string>& args, ParsedArguments& out);

// "-o, --output DIR", as the help lists an option.
std::string OptionNames(const OptionRow& row);

}  // namespace qtxfs::cli
