// qtxfs deliver DIR/NAME.sha1 (--email | --ftp)... [--compress [--format zip|7z] [--level N]
//   [--workdir DIR]] [--all] [--quiet]
// Sends the files of an earlier split without splitting again: by default only those its
// delivery record DIR/NAME.delivery does not show as arrived on a channel, each sub-file checked
// against the digest file first. The record may be given in place of the digest file.
#include "cli/common/command_registry.h"
#include "cli/common/interrupt_watch.h"
#include "cli/common/json_outcome.h"
#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/common/terminal_progress.h"
#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/delivery_summary.h"
#include "cli/qtxfs/json_results.h"
#include "cli/qtxfs/split_delivery_options.h"
#include "delivery/deliver_set.h"
#include "engine/split/sub_file_plan.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

int RunDeliver(const GlobalOptions&, const ParsedArguments& args);

const Command kDeliver{&kDeliverSyntax, RunDeliver};
const CommandRegistrar kRegistrar(kDeliver);

struct DeliverArgs {
    std::string file;
    DeliveryOptions delivery;
    bool all = false;
    bool quiet = false;
};

std::string ParseArgs(const ParsedArguments& args, DeliverArgs& out) {
    for (const ParsedOption& option : args.options) {
        std::string problem;
        if (out.delivery.Take(option, problem)) {
            if (!problem.empty()) return problem;
            continue;
        }
        switch (IdOf(option)) {
            case OptionId::All: out.all = true; break;
            case OptionId::Quiet: out.quiet = true; break;
            default: break;
        }
    }
    if (args.operands.size() > 1) return "give one digest file";
    if (args.operands.empty()) return "no digest file given (DIR/NAME.sha1 of a split)";
    out.file = args.operands[0];
    if (!out.delivery.email && !out.delivery.ftp) return "choose where to send: --email, --ftp or both";
    return out.delivery.Check();
}

// The run's end: what was refused, then the summary, then where the record is when something
// is still missing. Returns the exit status of a run that was not stopped.
int Report(const DeliverSetOutcome& outcome, const DeliverArgs& a) {
    if (!outcome.recordError.empty()) PrintError(u"qtxfs deliver: warning: " + outcome.recordError);
    for (const RefusedFile& refused : outcome.refused)
        PrintError(u"qtxfs deliver: " + refused.name + u": " + refused.reason);
    if (outcome.filesHanded == 0 && outcome.refused.empty()) {
        if (!a.quiet) PrintError("qtxfs deliver: nothing to send: the record shows every file delivered");
        return kExitOk;
    }
    const bool delivered = EveryFileDelivered(outcome.results);
    if (!delivered || !a.quiet) PrintDeliverySummary("deliver", outcome.results);
    if (!delivered || !outcome.refused.empty()) {
        const std::u16string path = FromUtf8(a.file);
        const std::u16string_view name = BaseName(path);
        std::u16string directory = path.substr(0, path.size() - name.size());
        while (directory.size() > 1 && directory.back() == u'/') directory.pop_back();
        const std::u16string stem(name.substr(0, name.rfind(u'.')));
        PrintRecordHint("deliver", directory.empty() ? u"." : directory, stem);
    }
    if (!outcome.refused.empty()) return kExitFailure;
    return delivered ? kExitOk : kExitDeliveriesMissing;
}

// The --json outcome: what was sent where, and the files refused before sending.
void AddDeliverResults(JsonWriter& json, const DeliverSetOutcome& outcome) {
    AddDeliveries(json, outcome.results);
    json.Key("refused").BeginArray();
    for (const RefusedFile& refused : outcome.refused)
        json.BeginObject().Member("file", refused.name).Member("reason", refused.reason).EndObject();
    json.EndArray();
}

int DeliverBody(const GlobalOptions& options, const ParsedArguments& args, JsonOutcome* json) {
    DeliverArgs a;
    if (const std::string problem = ParseArgs(args, a); !problem.empty()) return UsageError(kDeliver, problem);
    if (json) json->Members().Member("digest_file", a.file);
    if (!IsUsablePath(kDeliver, a.file)) return kExitUsage;
    if (!IsReadableInput(kDeliver, a.file)) return kExitFailure;

    RunControl control;
    InterruptWatch interrupts(control);
    SplitDeliverySetup setup("deliver");
    DeliverSetRequest request;
    request.path = FromUtf8(a.file);
    request.all = a.all;
    if (!setup.Prepare(options, a.delivery, request.choices)) return setup.FailureStatus();
    TerminalProgress progress(a.quiet, args.Has(OptionId::Progress));
    const DeliverSetOutcome outcome = DeliverSet(request, *setup.Delivery(), SplitRunContext{&control, &progress});
    progress.Finish();
    if (json) AddDeliverResults(json->Members(), outcome);
    if (!outcome.ran) {
        PrintError(u"qtxfs deliver: " + outcome.errorText);
        return kExitFailure;
    }
    if (outcome.cancelled) {
        PrintError("qtxfs deliver: interrupted");
        if (!EveryFileDelivered(outcome.results)) PrintDeliverySummary("deliver", outcome.results);
        return interrupts.ExitStatus();
    }
    return Report(outcome, a);
}

int RunDeliver(const GlobalOptions& options, const ParsedArguments& args) {
    return RunWithJsonOutcome("deliver", args.Has(OptionId::Json),
                              [&](JsonOutcome* json) { return DeliverBody(options, args, json); });
}

}  // namespace
}  // namespace qtxfs::cli
