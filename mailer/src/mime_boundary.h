#pragma once
// The boundary that separates the parts of a multipart message: a fresh random one per message,
// so that no body or file name can know it in advance, and a watch that tells whether text
// written between the delimiters contains it after all.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace postlark {

// The random part of a boundary: hexadecimal digits from the system's random source, or nothing
// when that source fails.
using BoundaryRandom = std::function<std::optional<std::string>()>;
std::optional<std::string> SystemBoundaryRandom();

// The caller's readable start (or the library's own when empty), then the random part; within
// the 70 characters a boundary may have, the start giving way to the random part.
std::string MakeBoundary(std::string_view start, std::string_view random);

// Looks for "--" and the boundary in text fed in pieces, across the seams between them.
class BoundaryWatch {
public:
    explicit BoundaryWatch(const std::string& boundary) : delimiter_("--" + boundary) {}
    void Feed(std::string_view text);
    bool Seen() const { return seen_; }

private:
    std::string delimiter_;
    std::string tail_;  // the last bytes fed, fewer than the delimiter has
    bool seen_ = false;
};

}  // namespace postlark
