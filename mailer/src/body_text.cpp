#include "body_text.h"

#include "header_field.h"

namespace postlark {
namespace {

constexpr size_t kQuotedLineLimit = 76;

}  // namespace

void LineEndNormalizer::Feed(std::string_view piece, std::string& out) {
    for (const char c : piece) {
        if (pendingCr_) {
            pendingCr_ = false;
            out += '\n';
            if (c == '\n') continue;
        }
        if (c == '\r')
            pendingCr_ = true;
        else
            out += c;
    }
}

void LineEndNormalizer::Finish(std::string& out) {
    if (pendingCr_) out += '\n';
    pendingCr_ = false;
}

void BodyProfile::Feed(std::string_view normalised) {
    utf8_.Feed(normalised);
    for (const char c : normalised) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            current_ = 0;
            continue;
        }
        if (u >= 0x80)
            highBytes_ = true;
        else if ((u < 0x20 && c != '\t') || u == 0x7F)
            controls_ = true;
        if (++current_ > longest_) longest_ = current_;
    }
}

bool BodyProfile::NeedsEncoding() const { return highBytes_ || controls_ || longest_ > kLineLimit; }

const char* BodyProfile::Charset() const {
    if (!highBytes_) return "iso-8859-1";  // ASCII is both; kept for the callers that know it
    return utf8_.Valid() ? "utf-8" : "iso-8859-1";
}

void QuotedPrintableEncoder::Emit(std::string_view token, std::string& out) {
    // One place stays free for the "=" of a soft line break.
    if (column_ + token.size() > kQuotedLineLimit - 1) {
        out += "=\n";
        column_ = 0;
    }
    out += token;
    column_ += token.size();
}

void QuotedPrintableEncoder::FlushPendingBlank(bool atLineEnd, std::string& out) {
    if (pendingBlank_ < 0) return;
    const char blank = static_cast<char>(pendingBlank_);
    pendingBlank_ = -1;
    // White space at the end of a line would be lost in transport: encode it there.
    Emit(atLineEnd ? (blank == ' ' ? "=20" : "=09") : std::string_view(&blank, 1), out);
}

void QuotedPrintableEncoder::Feed(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            FlushPendingBlank(true, out);
            out += '\n';
            column_ = 0;
        } else if (c == ' ' || c == '\t') {
            FlushPendingBlank(false, out);
            pendingBlank_ = c;
        } else {
            FlushPendingBlank(false, out);
            if (u >= 33 && u <= 126 && c != '=') {
                Emit(std::string_view(&c, 1), out);
            } else {
                const char escaped[3] = {'=', kHex[u >> 4], kHex[u & 15]};
                Emit(std::string_view(escaped, 3), out);
            }
        }
    }
}

void QuotedPrintableEncoder::Finish(std::string& out) { FlushPendingBlank(true, out); }

}  // namespace postlark
