#pragma once
// Base64 of RFC 2045 without line breaks, as used for attachments and authentication.
#include <cstddef>
#include <string>
#include <string_view>

namespace postlark {

inline constexpr size_t Base64EncodedLength(size_t n) { return 4 * ((n + 2) / 3); }

std::string Base64Encode(std::string_view data);

// Decodes whole groups of four characters; a leading "+ " is skipped and trailing characters
// that do not fill a group are ignored. False for an empty text or a character outside the
// alphabet (padding is allowed in the last two places of a group).
bool Base64Decode(std::string_view text, std::string& out);

}  // namespace postlark
