#include "cli/common/json_outcome.h"

#include <cstdio>

#include "cli/common/command_registry.h"
#include "cli/common/output.h"

namespace qtxfs::cli {

JsonOutcome::JsonOutcome(std::string_view command) {
    writer_.BeginObject().Member("command", command);
    KeepMessages(&messages_);
}

JsonOutcome::~JsonOutcome() { KeepMessages(nullptr); }

void JsonOutcome::Print(int status) {
    writer_.Member("exit_status", status).Member("ok", status == kExitOk).Key("messages").BeginArray();
    for (const std::string& message : messages_) writer_.String(message);
    writer_.EndArray().EndObject();
    const std::string& text = writer_.Text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

int RunWithJsonOutcome(std::string_view command, bool json, const std::function<int(JsonOutcome*)>& body) {
    if (!json) return body(nullptr);
    JsonOutcome outcome(command);
    const int status = body(&outcome);
    outcome.Print(status);
    return status;
}

}  // namespace qtxfs::cli
