#pragma once
// Where a running job reports progress: a bar and an activity text, either possibly absent.
// The base class is the absent target; the desktop program and qtxfs supply real ones.
#include <cstdint>
#include <string_view>

namespace qtxfs {

struct DeliveryResult;

// Where a running step stands in bytes and sub-files, for "43 %, 1.2 GiB of 2.8 GiB, part 3 of 6".
// A zero total means the step does not know its size (a stream); zero parts means it has none.
struct ProgressDetail {
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    std::uint32_t part = 0;  // 1-based; 0 before the first
    std::uint32_t parts = 0;
};

class ProgressTarget {
public:
    virtual ~ProgressTarget() = default;
    // Step 1, range 0..n (n cut to 32 bits).
    virtual void Start(std::uint32_t /*n*/) {}
    virtual void Step() {}
    // Range 0..0.
    virtual void Clear() {}
    // Replaces the activity text.
    virtual void Show(std::u16string_view /*text*/) {}
    // Bytes and parts of the running step, reported beside Step() (from the same thread).
    // A target that shows a rate keeps its own clock (ProgressRate).
    virtual void Detail(const ProgressDetail& /*detail*/) {}

    // The delivery stream, which runs beside the split on a thread of its own: these two are
    // called from that thread and must be safe to call while the split's thread calls the rest.
    // Replaces the delivery's activity text ("Sending d.000003 by e-mail, try 2 of 4").
    virtual void ShowDelivery(std::u16string_view /*text*/) {}
    // One file finished on one channel, delivered or not; failures are listed as they come.
    virtual void ReportDelivery(const DeliveryResult& /*result*/) {}
};

}  // namespace qtxfs
