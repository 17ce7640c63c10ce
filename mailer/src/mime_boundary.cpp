/*
 * Makes the boundary of a multipart message and spots it in the text written. SystemBoundaryRandom
 * supplies hexadecimal digits, MakeBoundary sets them behind a readable start, and BoundaryWatch
 * remembers once its delimiter has passed by.
 */
#include "mime_boundary.h"

#include <sys/random.h>

#include <cerrno>

#include <openssl/rand.h>

namespace postlark {
namespace {

constexpr size_t kRandomBytes = 12;         // 96 bits: never guessed, never met by chance
constexpr size_t kBoundaryLimit = 70;       // RFC 2046
constexpr char kOwnStart[] = "=_Postlark";  // "=_" occurs in no quoted-printable or Base64 text

// getrandom may deliver fewer bytes than asked or be interrupted, so the loop goes on until the
// buffer is full. After false the buffer may be partly filled; the caller then has RAND_bytes fill
// all of it.
bool FillFromKernel(unsigned char* bytes, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        const ssize_t n = ::getrandom(bytes + filled, size - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        filled += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> SystemBoundaryRandom() {
    unsigned char bytes[kRandomBytes];
    if (!FillFromKernel(bytes, sizeof bytes) && RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string digits;
    for (const unsigned char b : bytes) {
        digits += kHex[b >> 4];
        digits += kHex[b & 15];
    }
    return digits;
}

std::string MakeBoundary(std::string_view start, std::string_view random) {
    if (start.empty()) start = kOwnStart;
    // 24 random digits leave 70 - 24 - 1 = 45 characters for the start. The comparison keeps the
    // unsigned subtraction from wrapping when the random part is 69 characters or longer.
    const size_t room = random.size() + 1 < kBoundaryLimit ? kBoundaryLimit - random.size() - 1 : 0;
    std::string boundary(start.substr(0, room));
    boundary += '_';
    boundary += random;
    return boundary;
}

void BoundaryWatch::Feed(std::string_view text) {
    if (seen_ || text.empty()) return;
    tail_ += text;
    if (tail_.find(delimiter_) != std::string::npos) {
        seen_ = true;
        return;
    }
    // One byte less than the delimiter is enough to complete one split between two calls, and a
    // whole one was found above.
    const size_t keep = delimiter_.size() - 1;
    if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
}

}  // namespace postlark
