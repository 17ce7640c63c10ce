// Writes the bash completion of qtxfs from the option tables and the configuration key table,
// so the completion offers exactly what the program takes. Run at build time.
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "cli/qtxfs/command_help.h"
#include "config/setting_keys.h"
#include "platform/text_conversion.h"

namespace {

using qtxfs::cli::OptionHelp;

struct Words {
    std::string flags;       // every option word
    std::string dirFlags;    // options followed by a directory
    std::string fileFlags;   // options followed by a file
    std::string valueFlags;  // options followed by some other value
    std::string choices;     // case arms: option) COMPREPLY=(...)
};

void Append(std::string& list, const std::string& word) { list += list.empty() ? word : " " + word; }

// "-o, --output DIR" gives the words -o and --output and the value DIR.
Words Collect(const std::vector<OptionHelp>& options) {
    Words words;
    for (const OptionHelp& option : options) {
        std::string text = option.names;
        for (char& c : text)
            if (c == ',') c = ' ';
        std::istringstream parts(text);
        std::string part, value;
        std::vector<std::string> flags;
        while (parts >> part) {
            if (part.rfind("-", 0) == 0 && part != "--")
                flags.push_back(part);
            else if (part != "--")
                value = part;
        }
        for (const std::string& flag : flags) {
            Append(words.flags, flag);
            if (value.empty()) continue;
            if (value == "DIR")
                Append(words.dirFlags, flag);
            else if (value == "FILE" || value == "OUT")
                Append(words.fileFlags, flag);
            else if (value.find('|') == std::string::npos)
                Append(words.valueFlags, flag);
            if (value.find('|') != std::string::npos) {
                std::string choices = value;
                for (char& c : choices)
                    if (c == '|') c = ' ';
                words.choices +=
                    "            " + flag + ") COMPREPLY=($(compgen -W \"" + choices + "\" -- \"$cur\")); return ;;\n";
            }
        }
    }
    return words;
}

std::string Alternatives(const std::string& list) {
    std::string out = list;
    for (char& c : out)
        if (c == ' ') c = '|';
    return out;
}

}  // namespace

int main() {
    std::string keys;
    for (const auto& info : qtxfs::SettingKeys()) Append(keys, qtxfs::ToUtf8(std::u16string(info.name)));
    std::string commands;
    for (const std::string& name : qtxfs::cli::HelpedCommands()) Append(commands, name);

    std::printf(
        "# bash completion for qtxfs; generated from the program's option and key tables.\n"
        "_qtxfs() {\n"
        "    local cur prev cmd i\n"
        "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
        "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "    cmd=\"\"\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case \"${COMP_WORDS[i]}\" in\n"
        "            --config) ((i++)) ;;\n"
        "            -*) ;;\n"
        "            *) cmd=\"${COMP_WORDS[i]}\"; break ;;\n"
        "        esac\n"
        "    done\n"
        "    if [[ -z $cmd ]]; then\n"
        "        if [[ $prev == --config ]]; then COMPREPLY=($(compgen -f -- \"$cur\")); return; fi\n"
        "        COMPREPLY=($(compgen -W \"%s --config --help --version\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case \"$cmd\" in\n",
        commands.c_str());
    for (const std::string& name : qtxfs::cli::HelpedCommands()) {
        std::printf("    %s)\n", name.c_str());
        if (name == "config") {
            std::printf(
                "        local action=\"${COMP_WORDS[i+1]}\"\n"
                "        if ((COMP_CWORD == i + 1)); then\n"
                "            COMPREPLY=($(compgen -W \"path list get set --help\" -- \"$cur\"))\n"
                "        elif ((COMP_CWORD == i + 2)) && [[ $action == get || $action == set ]]; then\n"
                "            COMPREPLY=($(compgen -W \"%s\" -- \"$cur\"))\n"
                "        fi\n"
                "        ;;\n",
                keys.c_str());
            continue;
        }
        const Words words = Collect(qtxfs::cli::OptionsOf(name));
        std::printf("        case \"$prev\" in\n%s", words.choices.c_str());
        if (!words.dirFlags.empty())
            std::printf("            %s) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n",
                        Alternatives(words.dirFlags).c_str());
        if (!words.fileFlags.empty())
            std::printf("            %s) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n",
                        Alternatives(words.fileFlags).c_str());
        if (!words.valueFlags.empty())
            std::printf("            %s) return ;;\n", Alternatives(words.valueFlags).c_str());
        std::printf(
            "        esac\n"
            "        if [[ $cur == -* ]]; then\n"
            "            COMPREPLY=($(compgen -W \"%s\" -- \"$cur\"))\n"
            "        else\n"
            "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"
            "        fi\n"
            "        ;;\n",
            words.flags.c_str());
    }
    std::printf(
        "    esac\n"
        "}\n"
        "complete -o filenames -o bashdefault -F _qtxfs qtxfs\n");
    return 0;
}
