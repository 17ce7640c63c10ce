#pragma once
// What the front end checks before the mail library sees the switches: a mistyped or missing
// switch is the user's to fix (exit 2 with a pointer to --help), not a mail failure.
#include <optional>
#include <string>

namespace postlark_cli {

enum class Request { Send, Help, Version };

struct SwitchCheck {
    Request request = Request::Send;
    std::optional<std::string> usageError;  // set when the switches cannot be a request
    int bodyIndex = 0;                      // argv index of -b's value, 0 when there is none
    int passwordIndex = 0;                  // argv index of -p's value, 0 when there is none
};

// Walks argv as the library will: one-letter switches, each value in the next argument.
SwitchCheck CheckSwitches(int argc, const char* const* argv);

}  // namespace postlark_cli
