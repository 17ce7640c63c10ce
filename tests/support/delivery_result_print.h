#pragma once
// Readable delivery results in test failures, in place of their bytes.
#include <ostream>

#include "engine/split/delivery_result.h"
#include "platform/text_conversion.h"

namespace qtxfs {

inline void PrintTo(const DeliveryResult& r, std::ostream* os) {
    static const char* const kChannels[] = {"archive", "e-mail", "FTP"};
    static const char* const kStates[] = {"delivered", "failed", "skipped"};
    *os << r.number << ' ' << ToUtf8(r.subFile) << ' ' << kChannels[static_cast<int>(r.channel)] << ' '
        << kStates[static_cast<int>(r.state)];
    if (!r.reason.empty()) *os << " (" << ToUtf8(r.reason) << ')';
    if (!r.destination.empty()) *os << " -> " << ToUtf8(r.destination);
}

}  // namespace qtxfs
