#pragma once
// The boxes that tell the user how a split, line count or merge went, made from the run's
// outcome at its end while the progress dialog is still open (its worker shows them).
#include <QString>
#include <vector>

#include "engine/merge/merge_outcome.h"
#include "engine/split/split_outcome.h"

namespace qtxfs::ui {

class WorkerLink;

// One text listing every failed delivery: sub-file, channel and the channel's reason.
QString DeliveryFailuresText(const std::vector<DeliveryResult>& failures);

// Delivery failures in one "ERROR" box, then "File has been splitted successfully." ("INFO")
// or the failure ("ERROR", then the engine's text as "ERROR MESSAGE"). A line count that
// succeeds shows nothing: the page shows the count. A cancelled run shows nothing.
void ShowSplitOutcome(WorkerLink& link, const SplitOutcome& outcome, bool counting);

// "Files have been merged successfully." ("INFO") or "Failed to merge files." ("ERROR") and
// the engine's text ("ERROR MESSAGE"); nothing after a cancel.
void ShowMergeOutcome(WorkerLink& link, const MergeOutcome& outcome);

}  // namespace qtxfs::ui
