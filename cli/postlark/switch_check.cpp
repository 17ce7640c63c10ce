#include "switch_check.h"

#include <cstring>
#include <string>
#include <string_view>

namespace postlark_cli {
namespace {

constexpr std::string_view kFlags = "HAL";
constexpr std::string_view kTakesValue = "bsfrDXPFRESctBahupTCK";

// The switches a message cannot go without, with what each gives.
constexpr struct {
    char letter;
    const char* meaning;
} kRequired[] = {{'b', "the body file"}, {'s', "the subject"}, {'f', "the sender"}, {'r', "a recipient"}};

// Decimal digits only, 1 to 65535: the library refuses anything else too, but as a mail failure.
bool IsPort(const char* text) {
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 5) return false;
    long value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return value >= 1 && value <= 65535;
}

SwitchCheck Refused(std::string text) {
    SwitchCheck check;
    check.usageError = std::move(text);
    return check;
}

}  // namespace

SwitchCheck CheckSwitches(int argc, const char* const* argv) {
    SwitchCheck check;
    if (argc < 2) return Refused("no switches given");
    bool seen[128] = {};
    for (int i = 1; i < argc; ++i) {
        const std::string_view token = argv[i];
        if (token == "--help") return SwitchCheck{Request::Help, std::nullopt, 0};
        if (token == "--version") return SwitchCheck{Request::Version, std::nullopt, 0};
        if (token.size() < 2 || token[0] != '-')
            // Only its place is named: a stray word may be a password that lost its -p.
            return Refused("argument " + std::to_string(i) + " is no switch (a value needs the switch before it)");
        const char letter = token[1];
        const bool flag = kFlags.find(letter) != std::string_view::npos;
        const bool takesValue = kTakesValue.find(letter) != std::string_view::npos;
        if (token.size() != 2 || (!flag && !takesValue)) return Refused("unknown switch '" + std::string(token) + "'");
        seen[static_cast<unsigned char>(letter)] = true;
        if (flag) continue;
        if (i + 1 >= argc) return Refused("the switch '" + std::string(token) + "' needs a value");
        const char* value = argv[++i];
        if (letter == 'P' && !IsPort(value))
            return Refused("-P takes a port number from 1 to 65535, not '" + std::string(value) + "'");
        if (letter == 'b') check.bodyIndex = i;
        if (letter == 'p') check.passwordIndex = i;
    }
    if (check.bodyIndex > 0 && check.passwordIndex > 0 && std::string_view(argv[check.bodyIndex]) == "-" &&
        std::string_view(argv[check.passwordIndex]) == "-")
        return Refused("-b - and -p - cannot both read standard input");
    for (const auto& required : kRequired)
        if (!seen[static_cast<unsigned char>(required.letter)])
            return Refused(std::string("missing -") + required.letter + " (" + required.meaning + ")");
    return check;
}

}  // namespace postlark_cli
