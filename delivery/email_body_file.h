#pragma once
// The file holding an e-mail's body text for the mail library.
#include <string>

namespace qtxfs {

// Writes the text one byte per character (it ends at the first character beyond U+00FF) with
// CR LF line ends, replacing an existing file. False when a path or text is missing or the
// file cannot be written.
bool WriteBodyFile(std::u16string_view path, std::u16string_view text);

}  // namespace qtxfs
