#pragma once
// MIME parameters (RFC 2045, RFC 2231): a printable ASCII value as a quoted string with "\"
// escapes; anything else, a value too long for a line, or one holding "=?" (which a reader
// might take for an RFC 2047 encoded-word), as RFC 2231 extended continuations.
#include <string>
#include <string_view>

namespace postlark {

// The parameter as it follows a ";" at the end of a header line: "\n\tname=\"value\"", or
// continuation lines "\n\tname*0*=utf-8''...;\n\tname*1*=...".
std::string MimeParameter(std::string_view attribute, std::string_view value);

// The value between double quotes, '"' and '\' escaped with '\'.
std::string QuotedString(std::string_view value);

}  // namespace postlark
