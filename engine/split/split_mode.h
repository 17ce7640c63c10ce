#pragma once
#include <cstdint>

namespace qtxfs {

// What SplitJob::Run does.
enum class SplitMode : std::int32_t { CountLines = 0, SplitBySize = 1, SplitByLines = 2 };

}  // namespace qtxfs
