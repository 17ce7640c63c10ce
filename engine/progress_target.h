#pragma once
// Where a running job reports progress: a bar and an activity text, either possibly absent.
// The base class is the absent target; the desktop program and qtxfs supply real ones.
#include <cstdint>
#include <string_view>

namespace qtxfs {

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
};

}  // namespace qtxfs
