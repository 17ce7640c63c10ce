#pragma once
// The outcome of one split or line count run, as a value the front ends turn into text.
#include <string>
#include <vector>

#include "engine/outcome_kind.h"
#include "engine/split/delivery_result.h"
#include "platform/system_error.h"

namespace qtxfs {

struct SplitOutcome {
    OutcomeKind kind = OutcomeKind::Succeeded;
    // A failure of a system call: what failed and on which file (both empty otherwise).
    SystemError error;
    std::u16string path;
    // The engine's wording of the failure, shown under the front end's own headline.
    std::u16string errorText;
    // One entry per written sub-file per chosen channel, in the order they were tried.
    std::vector<DeliveryResult> deliveries;

    std::vector<DeliveryResult> DeliveryFailures() const {
        std::vector<DeliveryResult> failed;
        for (const DeliveryResult& result : deliveries)
            if (result.state == DeliveryState::Failed) failed.push_back(result);
        return failed;
    }
};

}  // namespace qtxfs
