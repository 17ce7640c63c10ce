#pragma once
// The boxes that tell the user how a split, line count, merge or sending again went, made from
// the run's outcome at its end while the progress dialog is still open (its worker shows them).
// Deliveries that failed during a run never stop it: the dialog lists them as they come, and
// the one box at the end sums them up and offers to send again what failed.
#include <QString>
#include <vector>

#include "delivery/deliver_set.h"
#include "engine/merge/merge_outcome.h"
#include "engine/split/split_outcome.h"

namespace qtxfs::ui {

class WorkerLink;

// What a run's deliveries came to, in the box's words.
struct DeliverySummary {
    bool allDelivered = true;
    QString tally;     // "Delivery: e-mail 4 of 6 delivered, FTP 6 of 6."; empty without deliveries
    QString failures;  // one line per file and channel that did not arrive
};
DeliverySummary SummariseDeliveries(const std::vector<DeliveryResult>& results);

// What the user chose in the box at the end.
enum class OutcomeChoice { Done, SendAgain };

// Every delivery made (or none chosen): "File has been splitted successfully." ("INFO").
// Some not made: one "DELIVERY INCOMPLETE" box with the tally and the failures as details,
// and, when canSendAgain (the set's digest file is there), a "Send Again What Failed" button.
// A failed split: "Failed to split the file." ("ERROR"), then the engine's text as "ERROR
// MESSAGE" (with the delivery tally and failures, when some failed). A line count that
// succeeds shows nothing: the page shows the count. A cancelled run shows nothing.
OutcomeChoice ShowSplitOutcome(WorkerLink& link, const SplitOutcome& outcome, bool counting, bool canSendAgain);

// The same kind of summary after sending again; files that no longer match their digest are
// named among the failures.
OutcomeChoice ShowSendAgainOutcome(WorkerLink& link, const DeliverSetOutcome& outcome);

// "Files have been merged successfully." (an "Information" box; after a verified run it adds
// that the merged file matches the digest file), or "Failed to merge files." with the engine's
// text (an "Error" box; after a verification that failed it says the output was removed and
// why); nothing after a cancel.
void ShowMergeOutcome(WorkerLink& link, const MergeOutcome& outcome, bool verified);

}  // namespace qtxfs::ui
