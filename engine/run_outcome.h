#pragma once
// How a run ended, and what a failed run reports: the first things every run's outcome says.
#include <string>

#include "platform/system_error.h"

namespace qtxfs {

enum class OutcomeKind {
    Succeeded,
    Failed,
    Cancelled,  // the run control stopped it; the user asked for that, so nothing is reported
};

struct RunOutcome {
    OutcomeKind kind = OutcomeKind::Succeeded;
    // A failure of a system call: what failed and on which file (both empty otherwise).
    SystemError error;
    std::u16string path;
    // The engine's wording of the failure, shown under the front end's own headline.
    std::u16string errorText;

    // Marks the run failed with what the job recorded of its failure.
    template <typename Job>
    void FailWith(const Job& job) {
        kind = OutcomeKind::Failed;
        error = job.LastSystemError();
        path = job.LastErrorPath();
        errorText = job.LastErrorText();
    }
};

}  // namespace qtxfs
