#include "cli/common/option_table.h"

namespace qtxfs::cli {
namespace {

const OptionRow* FindOption(const CommandSyntax& syntax, const std::string& name) {
    for (const OptionRow& row : syntax.options) {
        if (name == row.longName || (row.shortName != nullptr && name == row.shortName)) return &row;
    }
    return nullptr;
}

// "-" alone names standard input or a file, as in other tools; it is no option.
bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

const ParsedOption* ParsedArguments::FindLast(int id) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->row->id == id) return &*it;
    return nullptr;
}

std::string ParseArguments(const CommandSyntax& syntax, const std::vector<std::string>& args, ParsedArguments& out) {
    out = ParsedArguments{};
    const bool optionsBeforeActionOnly = !syntax.actions.empty();
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || !LooksLikeOption(arg)) {
            out.operands.push_back(arg);
            if (optionsBeforeActionOnly) optionsEnded = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help") {
            out.help = true;
            return {};
        }
        // Only a long option carries its value after "=": "-o=x" would be ambiguous.
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const OptionRow* row = FindOption(syntax, name);
        if (row == nullptr) return "unknown option " + arg;
        ParsedOption parsed{row, {}};
        if (equals != std::string::npos) {
            if (!row->TakesValue()) return name + " takes no value";
            parsed.value = arg.substr(equals + 1);
        } else if (row->TakesValue()) {
            if (i + 1 >= args.size()) return name + " needs " + row->valueName;
            parsed.value = args[++i];
        }
        out.options.push_back(std::move(parsed));
    }
    return {};
}

std::string OptionNames(const OptionRow& row) {
    std::string names = row.shortName != nullptr ? std::string(row.shortName) + ", " + row.longName : row.longName;
    if (row.TakesValue()) names += std::string(" ") + row.valueName;
    return names;
}

}  // namespace qtxfs::cli
