#pragma once
// The line under the progress bar: "43 %, 1.21 GiB of 2.80 GiB, part 3 of 6, 250 MiB/s, 0:07 left".
// Each piece shows only when it is known: a stream has no total (no percent, no time left), a
// step without sub-files no part, and the rate needs a second of samples.
#include <QString>
#include <cstdint>
#include <optional>

#include "engine/progress_target.h"

namespace qtxfs::ui {

QString ProgressDetailText(const ProgressDetail& detail, std::optional<double> bytesPerSecond,
                           std::optional<std::uint64_t> secondsLeft);

}  // namespace qtxfs::ui
