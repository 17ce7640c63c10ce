#pragma once
// Domains the library names itself by: the HELO default and the right side of Message-IDs.
#include <ctime>
#include <string>
#include <string_view>

namespace postlark {

// Letters, digits and hyphens in dot-separated labels of 1 to 63 characters, no label starting
// or ending with a hyphen, at most 253 characters.
bool IsValidDomain(std::string_view text);

// The machine's fully qualified host name, else its host name, else "localhost".
std::string LocalHostDomain();

// "<seconds.random@domain>" with 64 random bits; the domain is replaced by LocalHostDomain
// when it is not a valid domain.
std::string MakeMessageId(std::time_t now, std::string_view domain);

}  // namespace postlark
