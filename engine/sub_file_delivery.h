#pragma once
// What happens to a finished sub-file after its digest: archive, e-mail, upload. The split job
// calls it for every written sub-file when one of those steps is switched on; none is plugged
// in until the delivery channels exist.
#include <cstdint>
#include <string_view>

namespace qtxfs {

class SplitJob;
class RunControl;
class Notifier;

class SubFileDelivery {
public:
    virtual ~SubFileDelivery() = default;
    // path: the sub-file's full path; name: its file name; number: from 1. control and notifier
    // are those of the running worker (either may be null). A failure never ends the run; a
    // cancelled control should make it return as soon as it can.
    virtual void DeliverSubFile(SplitJob& job, std::u16string_view path, std::u16string_view name,
                                std::uint64_t number, RunControl* control, Notifier* notifier) = 0;
};

}  // namespace qtxfs
