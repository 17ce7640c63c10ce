#pragma once
// The file holding an e-mail's body text for the mail library. It is a work file nobody asked
// to keep, so it lives in a private directory of its own (never beside the sub-files, where a
// planted link or the user's own file of the same name could be hit) and goes with it.
#include <filesystem>
#include <string>

#include "platform/private_directory.h"

namespace qtxfs {

class EmailBodyFile {
public:
    // Writes the text as UTF-8 with CR LF line ends (a bare CR or LF counts as a line end too)
    // into a new file of the given name, in a new private directory under parent ($TMPDIR
    // when empty). An empty text gives an empty file: an empty body is a valid message. False
    // when the directory or the file cannot be made or written; nothing is then left behind.
    bool Write(std::u16string_view text, const std::filesystem::path& name, const std::filesystem::path& parent = {});
    // The file written; empty before a successful Write.
    const std::filesystem::path& Path() const { return path_; }

private:
    PrivateDirectory directory_;
    std::filesystem::path path_;
};

}  // namespace qtxfs
