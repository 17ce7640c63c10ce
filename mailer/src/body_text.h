#pragma once
// The body as text: every line end (CR LF, a bare CR, a bare LF) becomes one line feed, so no
// bare CR can reach the wire, and a body that is not short-lined ASCII travels in
// quoted-printable with its charset declared.
#include <cstddef>
#include <string>
#include <string_view>

#include "text_bytes.h"

namespace postlark {

// Turns CR LF, bare CR and bare LF into LF across pieces of input.
class LineEndNormalizer {
public:
    // Appends the normalised text of the piece to out.
    void Feed(std::string_view piece, std::string& out);
    // Appends what a final CR stands for.
    void Finish(std::string& out);

private:
    bool pendingCr_ = false;
};

// What the body holds, after normalisation, as far as its encoding is concerned.
class BodyProfile {
public:
    void Feed(std::string_view normalised);
    bool HasHighBytes() const { return highBytes_; }
    bool NeedsEncoding() const;
    // The charset label of the body part.
    const char* Charset() const;
    size_t LongestLine() const { return longest_; }

private:
    bool highBytes_ = false;
    bool controls_ = false;
    size_t longest_ = 0;
    size_t current_ = 0;
    Utf8Validator utf8_;
};

// Quoted-printable (RFC 2045 §6.7) of LF-ended text: encoded lines of at most 76 characters,
// hard line breaks kept as LF.
class QuotedPrintableEncoder {
public:
    void Feed(std::string_view text, std::string& out);
    void Finish(std::string& out);

private:
    void Emit(std::string_view token, std::string& out);
    void FlushPendingBlank(bool atLineEnd, std::string& out);

    size_t column_ = 0;
    int pendingBlank_ = -1;  // a blank or tab held back until it is known whether a line end follows
};

}  // namespace postlark
