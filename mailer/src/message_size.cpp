#include "message_size.h"

namespace postlark {
namespace {

constexpr uint64_t kBlock = 57;  // bytes of one Base64 line of 76 characters

}  // namespace

void MessageSize::Feed(std::string_view text) {
    for (const char c : text) {
        if (atLineStart_ && c == '.') ++doubledDots_;
        if (c == '\n') {
            octets_ += 2;
            atLineStart_ = true;
            lineOpen_ = false;
        } else {
            ++octets_;
            atLineStart_ = false;
            lineOpen_ = true;
        }
    }
}

uint64_t Base64LinesSize(uint64_t bytes) {
    const uint64_t rest = bytes % kBlock;
    return bytes / kBlock * (76 + 2) + (rest > 0 ? (rest + 2) / 3 * 4 + 2 : 0);
}

void MessageSize::FeedBase64(uint64_t bytes) {
    if (bytes == 0) return;
    // Base64 lines never start with a dot, and each ends with a line end.
    octets_ += Base64LinesSize(bytes);
    atLineStart_ = true;
    lineOpen_ = false;
}

}  // namespace postlark
