#pragma once
// The outcome of one merge run, as a value the front ends turn into text.
#include <cstddef>
#include <string>

#include "engine/outcome_kind.h"
#include "platform/system_error.h"

namespace qtxfs {

struct MergeOutcome {
    OutcomeKind kind = OutcomeKind::Succeeded;
    // A failure of a system call: what failed and on which file (both empty otherwise).
    SystemError error;
    std::u16string path;
    // The engine's wording of the failure, shown under the front end's own headline.
    std::u16string errorText;
    // Sub-files deleted after a complete merge, and whether a cancel stopped the deleting (the
    // merge itself still succeeded).
    std::size_t deletedCount = 0;
    bool deletionStopped = false;
};

}  // namespace qtxfs
