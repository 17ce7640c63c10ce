#pragma once
// The outcome of one merge run, as a value the front ends turn into text.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/run_outcome.h"

namespace qtxfs {

struct MergeOutcome : RunOutcome {
    // Sub-files deleted after a complete merge, and whether a cancel stopped the deleting (the
    // merge itself still succeeded).
    std::size_t deletedCount = 0;
    bool deletionStopped = false;
    std::vector<std::u16string> deletedPaths;
    // One text per sub-file that could not be deleted, naming it and why.
    std::vector<std::u16string> failedDeletions;
};

}  // namespace qtxfs
