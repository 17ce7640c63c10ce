#pragma once
// The outcome of a command run with --json: the members the command adds as it learns them,
// then its exit status and every message it wrote on stderr, as one JSON object on stdout.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common/json_writer.h"

namespace qtxfs::cli {

class JsonOutcome {
public:
    // Starts the object with "command" and keeps the messages PrintError writes from now on.
    explicit JsonOutcome(std::string_view command);
    ~JsonOutcome();
    JsonOutcome(const JsonOutcome&) = delete;
    JsonOutcome& operator=(const JsonOutcome&) = delete;

    // Where the command adds its members.
    JsonWriter& Members() { return writer_; }
    // Ends the object with "exit_status", "ok" and "messages" and writes it on stdout, one line.
    void Print(int status);

private:
    JsonWriter writer_;
    std::vector<std::string> messages_;
};

// Runs body with an outcome to fill when json is asked for, else with nullptr; the object is
// printed once body has returned its exit status, whichever way it returned.
int RunWithJsonOutcome(std::string_view command, bool json, const std::function<int(JsonOutcome*)>& body);

}  // namespace qtxfs::cli
