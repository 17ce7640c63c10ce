#pragma once
// The file holding an e-mail's body text for the mail library.
#include <string>

namespace qtxfs {

// Writes the text as UTF-8 with CR LF line ends (a bare CR or LF counts as a line end too),
// replacing an existing file. An empty text gives an empty file: an empty body is a valid
// message. False when the path is missing or the file cannot be written.
bool WriteBodyFile(std::u16string_view path, std::u16string_view text);

}  // namespace qtxfs
