#pragma once
// Header fields that stay header fields whatever their value: folded at white space into short
// lines, and carried as RFC 2047 encoded-words when the value has bytes above 0x7F or a run
// without white space too long for one line. No value can end the header or start a field.
// A field that cannot be written within the line limit even encoded comes back empty (nullopt):
// the caller refuses the message rather than send it cut.
#include <optional>
#include <string>
#include <string_view>

namespace postlark {

inline constexpr size_t kFoldWidth = 78;   // lines are folded beyond this where possible
inline constexpr size_t kLineLimit = 998;  // no line of the message is longer, line end excluded

// "Name: value\n", folded where needed.
std::optional<std::string> HeaderField(std::string_view name, std::string_view value);

// As HeaderField, for a value that may end in "<address>" (From, Reply-To, Sender, ...): only
// the text before the address is encoded, so the address stays readable. An address too long
// for a line of its own cannot stay readable: then the whole value is encoded.
std::optional<std::string> AddressHeaderField(std::string_view name, std::string_view value);

// A complete "Name: value" line given by the caller, value folded or encoded as above; the
// name is kept as written, as is the value's leading white space when it needs no encoding.
std::optional<std::string> TagField(std::string_view tag);

// A field name as RFC 5322 defines it (printable ASCII but ':'), short enough that an
// encoded value still fits on its first line.
bool IsValidFieldName(std::string_view name);

// The value as encoded-words separated by blanks (each word at most 75 characters, never
// splitting a UTF-8 sequence).
std::string EncodedWords(std::string_view value);

}  // namespace postlark
