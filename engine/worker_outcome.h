#pragma once
// How a worker run behind the progress dialog ended; shared by the split and merge workers.

namespace qtxfs {

enum class WorkerOutcome {
    Succeeded,  // the run ended well and its box (if any) was shown: close the dialog
    Failed,     // the run failed and its error boxes were shown: close the dialog
    Cancelled,  // the run control cancelled it: no box was shown; leave the dialog to its owner
};

}  // namespace qtxfs
