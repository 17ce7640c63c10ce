// Writes the bash completion of qtxfs from the commands' option tables and the configuration key
// table, so the completion offers exactly what the program takes. Run at build time.
#include <cstdio>
#include <string>

#include "cli/qtxfs/command_syntax.h"
#include "config/setting_keys.h"
#include "platform/text_conversion.h"

namespace {

using qtxfs::cli::ActionRow;
using qtxfs::cli::CommandSyntax;
using qtxfs::cli::OptionRow;
using qtxfs::cli::ValueCompletion;

void Append(std::string& list, const std::string& word, const char* separator = " ") {
    list += list.empty() ? word : separator + word;
}

// "-o|--output": the names of one option as a case pattern.
std::string Pattern(const OptionRow& row) {
    std::string pattern = row.longName;
    if (row.shortName != nullptr) pattern = std::string(row.shortName) + "|" + pattern;
    return pattern;
}

// Every option word of a command, --help included.
std::string OptionWords(const CommandSyntax& command) {
    std::string words;
    for (const OptionRow& row : command.options) {
        if (row.shortName != nullptr) Append(words, row.shortName);
        Append(words, row.longName);
    }
    Append(words, "--help");
    return words;
}

// case arms on the word before the cursor: what an option's value may be.
std::string ValueArms(const CommandSyntax& command) {
    std::string arms;
    for (const OptionRow& row : command.options) {
        if (!row.TakesValue()) continue;
        std::string reply;
        switch (row.completion) {
            case ValueCompletion::Words: {
                std::string words = row.valueName;
                for (char& c : words)
                    if (c == '|') c = ' ';
                reply = "COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\")); ";
                break;
            }
            case ValueCompletion::Directory: reply = "_qtxfs_files -d; "; break;
            case ValueCompletion::File: reply = "_qtxfs_files -f; "; break;
            case ValueCompletion::Nothing: break;
        }
        arms += "            " + Pattern(row) + ") " + reply + "return ;;\n";
    }
    return arms;
}

// A command whose options come before an action word: the action first, then its KEY.
void PrintActionCommand(const CommandSyntax& command, const std::string& keys) {
    std::string actions, withKey, valueOptions;
    for (const ActionRow& action : command.actions) {
        const std::string words = action.words;
        const std::string word = words.substr(0, words.find(' '));
        Append(actions, word);
        if (words.find(" KEY") != std::string::npos) Append(withKey, "$action == " + word, " || ");
    }
    for (const OptionRow& row : command.options)
        if (row.TakesValue()) Append(valueOptions, Pattern(row), "|");
    std::string skipValue = valueOptions.empty() ? "" : "                " + valueOptions + ") ((j += 2)) ;;\n";
    if (const std::string arms = ValueArms(command); !arms.empty())
        std::printf("        case \"$prev\" in\n%s        esac\n", arms.c_str());
    std::printf(
        "        local j=$((i + 1))\n"
        "        while ((j < COMP_CWORD)); do\n"
        "            case \"${COMP_WORDS[j]}\" in\n"
        "%s"
        "                -*) ((j++)) ;;\n"
        "                *) break ;;\n"
        "            esac\n"
        "        done\n"
        "        local action=\"${COMP_WORDS[j]}\"\n"
        "        if ((COMP_CWORD == j)); then\n"
        "            COMPREPLY=($(compgen -W \"%s %s\" -- \"$cur\"))\n",
        skipValue.c_str(), actions.c_str(), OptionWords(command).c_str());
    if (!withKey.empty())
        std::printf(
            "        elif ((COMP_CWORD == j + 1)) && [[ %s ]]; then\n"
            "            COMPREPLY=($(compgen -W \"%s\" -- \"$cur\"))\n",
            withKey.c_str(), keys.c_str());
    std::printf(
        "        fi\n"
        "        ;;\n");
}

// A command of options and file names.
void PrintFileCommand(const CommandSyntax& command) {
    if (const std::string arms = ValueArms(command); !arms.empty())
        std::printf("        case \"$prev\" in\n%s        esac\n", arms.c_str());
    std::printf(
        "        if [[ $cur == -* ]]; then\n"
        "            COMPREPLY=($(compgen -W \"%s\" -- \"$cur\"))\n"
        "        else\n"
        "            _qtxfs_files -f\n"
        "        fi\n"
        "        ;;\n",
        OptionWords(command).c_str());
}

// File names are completed from the word as the shell will read it (a typed `my\ b` or `'my b`
// means "my b"), and each name is one reply however many blanks it holds; `complete -o
// filenames` then quotes the name bash inserts.
constexpr char kFileCompletion[] =
    R"bash(# The word as the shell reads it: backslashes and quotes taken away, an unclosed quote allowed.
_qtxfs_dequote() {
    local word=$1 out= quote= c i
    for ((i = 0; i < ${#word}; i++)); do
        c=${word:i:1}
        if [[ $quote == "'" ]]; then
            if [[ $c == "'" ]]; then quote=; else out+=$c; fi
        elif [[ $quote == '"' ]]; then
            if [[ $c == '"' ]]; then
                quote=
            elif [[ $c == '\' && ${word:i+1:1} == [\"\\\$\`] ]]; then
                ((i++)); out+=${word:i:1}
            else
                out+=$c
            fi
        elif [[ $c == "'" || $c == '"' ]]; then
            quote=$c
        elif [[ $c == '\' ]]; then
            ((i++)); out+=${word:i:1}
        else
            out+=$c
        fi
    done
    REPLY=$out
}
# Names of files (-f) or folders (-d) that begin with the word at the cursor, one reply each.
_qtxfs_files() {
    local REPLY
    _qtxfs_dequote "$cur"
    mapfile -t COMPREPLY < <(compgen "$1" -- "$REPLY")
}
)bash";

}  // namespace

int main() {
    std::string keys;
    for (const auto& info : qtxfs::SettingKeys()) Append(keys, qtxfs::ToUtf8(std::u16string(info.name)));
    std::string commands;
    for (const CommandSyntax* command : qtxfs::cli::CommandSyntaxes()) Append(commands, command->name);

    std::printf("# bash completion for qtxfs; generated from the program's option and key tables.\n");
    std::fputs(kFileCompletion, stdout);
    std::printf(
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
        "        if [[ $prev == --config ]]; then _qtxfs_files -f; return; fi\n"
        "        COMPREPLY=($(compgen -W \"%s --config --help --version\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case \"$cmd\" in\n",
        commands.c_str());
    for (const CommandSyntax* command : qtxfs::cli::CommandSyntaxes()) {
        std::printf("    %s)\n", command->name);
        if (command->actions.empty())
            PrintFileCommand(*command);
        else
            PrintActionCommand(*command, keys);
    }
    std::printf(
        "    esac\n"
        "}\n"
        "complete -o filenames -o bashdefault -F _qtxfs qtxfs\n");
    return 0;
}
