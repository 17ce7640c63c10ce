#pragma once
// The size of a message as it travels after DATA: the composer writes LF line ends, the session
// sends each line with CR LF and a dot doubled at its start.
#include <cstdint>
#include <string_view>

namespace postlark {

class MessageSize {
public:
    // Counts composed text, fed in pieces of any length.
    void Feed(std::string_view text);
    // Counts the Base64 lines of an attachment of this many bytes, as the composer writes them.
    void FeedBase64(uint64_t bytes);

    // What a client declares with SIZE (RFC 1870): CR LF included, doubled dots left out.
    uint64_t Declared() const { return octets_ + (lineOpen_ ? 2 : 0); }
    // What goes over the wire before the final ".", doubled dots included: what a server that
    // counts the received lines holds against its limit.
    uint64_t Transmitted() const { return Declared() + doubledDots_; }

private:
    uint64_t octets_ = 0;  // of the finished lines with CR LF and of the open line so far
    uint64_t doubledDots_ = 0;
    bool atLineStart_ = true;
    bool lineOpen_ = false;  // a last line without LF still gets CR LF when sent
};

// The Base64 text and line ends of an attachment of this many bytes, with CR LF line ends.
uint64_t Base64LinesSize(uint64_t bytes);

}  // namespace postlark
