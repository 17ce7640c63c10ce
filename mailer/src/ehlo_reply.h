#pragma once
// What a server's EHLO reply offers: extensions such as STARTTLS, and the AUTH mechanisms.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

// Whether a line of the reply ("250-STARTTLS", "250 STARTTLS") names the extension.
bool OffersExtension(std::string_view reply, std::string_view keyword);

// The mechanisms of the reply's AUTH lines as the server wrote them ("AUTH PLAIN LOGIN", and the
// older "AUTH=LOGIN" form), or nothing when the reply has no AUTH line.
std::optional<std::vector<std::string>> AuthMechanisms(std::string_view reply);

// The limit of the reply's SIZE line (RFC 1870) in bytes: 0 when the line names none, or 0, or a
// number that is none; nothing when the reply has no SIZE line.
std::optional<uint64_t> SizeLimit(std::string_view reply);

}  // namespace postlark
