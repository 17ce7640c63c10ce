#include "engine/digest/verify_outcome.h"

#include "engine/digest/whole_file_line.h"

namespace qtxfs {

VerifyOutcome VerifyDigestFile(const std::filesystem::path& path) {
    VerifyOutcome outcome;
    outcome.digestFile = path.u16string();
    DigestFileContents contents;
    if (!ReadDigestFile(path, contents, outcome.errorText)) {
        outcome.kind = OutcomeKind::Failed;
        return outcome;
    }
    const std::optional<std::size_t> whole = FindWholeFileLine(contents, u"");
    for (std::size_t i = 0; i < contents.lines.size(); ++i) {
        DigestLineResult line{contents.lines[i].name, CheckDigestLine(contents, i), false};
        line.failed = line.check == DigestCheck::Failed || (line.check == DigestCheck::Missing && whole != i);
        if (line.failed) outcome.kind = OutcomeKind::Failed;
        outcome.lines.push_back(std::move(line));
    }
    return outcome;
}

}  // namespace qtxfs
