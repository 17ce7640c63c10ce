#pragma once
// The address checks applied to a sender and a list of recipients.
#include <string>
#include <vector>

namespace qtxfs {

// A letter, letters/digits/"_"/"."/"-", a letter or digit, "@", a domain of the same kind with
// at least one dot and a top-level part of letters. A line break or a character beyond U+00FF
// makes an address invalid: neither could go into a mail header as it is.
bool IsValidEmailAddress(std::u16string_view address);

// The pieces of a list split at any of the separators; empty pieces are dropped, nothing trimmed.
std::vector<std::u16string> SplitAddressList(std::u16string_view list, std::u16string_view separators);

// Every piece is a valid address. An empty list, or a list of separators only, is valid.
bool IsValidEmailAddressList(std::u16string_view list, std::u16string_view separators);

}  // namespace qtxfs
