#pragma once
// How a run ended; the first thing every run's outcome value says.

namespace qtxfs {

enum class OutcomeKind {
    Succeeded,
    Failed,
    Cancelled,  // the run control stopped it; the user asked for that, so nothing is reported
};

}  // namespace qtxfs
