#pragma once
// Base64 with the standard alphabet and "=" padding, no line breaks.
#include <string>
#include <string_view>

namespace qtxfs {

std::string Base64Encode(std::string_view bytes);

// Lenient decoding: characters outside the alphabet are skipped, so added line breaks and
// spaces do no harm. A "=" closes the group in hand (two characters give one byte, three give
// two) and ends the decoding; a group cut short by the end of the text gives nothing.
std::string Base64Decode(std::string_view text);

}  // namespace qtxfs
