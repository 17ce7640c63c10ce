#pragma once
// The hook a split hands each finished sub-file to: archive, e-mail, upload. The delivery layer
// implements it; the engine only knows that a sub-file is done and what the run reports to.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/split/delivery_result.h"
#include "engine/split/split_options.h"

namespace qtxfs {

class ProgressTarget;
class RunControl;

// What a running split reports to and is controlled by; any member may be absent.
struct SplitRunContext {
    RunControl* control = nullptr;
    ProgressTarget* progress = nullptr;
};

// A sub-file the split has written, closed and (when asked) fingerprinted.
struct FinishedSubFile {
    std::u16string_view directory;  // the output directory
    std::u16string_view inputName;  // the input's file name, the stem of every sub-file name
    std::uint64_t number = 0;       // from 1
    std::u16string_view path;       // <directory>/<name>
    std::u16string_view name;       // <inputName>.<number>
};

class SubFileDelivery {
public:
    virtual ~SubFileDelivery() = default;
    // A split with at least one channel chosen starts.
    virtual void BeginRun(const DeliveryChoices& choices) = 0;
    // Delivers one sub-file and returns one result per chosen channel. A failure never ends
    // the run; a cancelled control should make it return as soon as it can.
    virtual std::vector<DeliveryResult> DeliverSubFile(const FinishedSubFile& subFile,
                                                       const SplitRunContext& context) = 0;
};

}  // namespace qtxfs
