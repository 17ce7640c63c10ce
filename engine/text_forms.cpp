#include "engine/text_forms.h"

#include <cinttypes>
#include <cstdio>

#include "platform/text_conversion.h"

namespace qtxfs {

namespace {

std::string GroupedDecimal(std::int64_t value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%" PRId64, value);
    const std::string plain(digits);
    const std::size_t sign = (!plain.empty() && plain[0] == '-') ? 1 : 0;
    std::string out = plain.substr(0, sign);
    const std::size_t count = plain.size() - sign;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(plain[sign + i]);
        const std::size_t left = count - i - 1;
        if (left > 0 && left % 3 == 0) out.push_back(',');
    }
    return out;
}

}  // namespace

std::u16string GroupedDecimalText(std::int64_t value) { return Ascii(GroupedDecimal(value)); }

std::u16string SizeText(std::int64_t bytes) {
    constexpr std::int64_t kKB = 1024;
    constexpr std::int64_t kMB = kKB * 1024;
    constexpr std::int64_t kGB = kMB * 1024;
    constexpr std::int64_t kTB = kGB * 1024;
    const std::string g = GroupedDecimal(bytes);
    const double v = static_cast<double>(bytes);
    char text[128];
    if (bytes <= kKB) {
        std::snprintf(text, sizeof text, "%s bytes", g.c_str());
    } else if (bytes < kMB) {
        std::snprintf(text, sizeof text, "%s bytes (%.4f KB)", g.c_str(), v / kKB);
    } else if (bytes < kGB) {
        std::snprintf(text, sizeof text, "%s bytes (%.4f MB).", g.c_str(), v / kMB);
    } else if (bytes < kTB) {
        std::snprintf(text, sizeof text, "%s bytes (%.4f GB).", g.c_str(), v / kGB);
    } else {
        std::snprintf(text, sizeof text, "%s bytes (%.4f TB).", g.c_str(), v / kTB);
    }
    return Ascii(text);
}

std::u16string ElapsedTimeText(std::uint64_t milliseconds) {
    const std::uint64_t s = milliseconds / 1000;
    const std::uint64_t h = s / 3600;
    const std::uint64_t m = (s - 3600 * h) / 60;
    const std::uint64_t sec = s - 3600 * h - 60 * m;
    char text[128];
    std::snprintf(text, sizeof text, "%2" PRIu64 ":%2" PRIu64 ":%2" PRIu64 " [ %s ms ]", h, m, sec,
                  GroupedDecimal(static_cast<std::int64_t>(milliseconds)).c_str());
    return Ascii(text);
}

}  // namespace qtxfs
