#include "engine/digest/verify_outcome.h"

namespace qtxfs {

VerifyOutcome VerifyDigestFile(const std::filesystem::path& path) {
    VerifyOutcome outcome;
    outcome.digestFile = path.u16string();
    DigestFileContents contents;
    if (!ReadDigestFile(path, contents, outcome.errorText)) {
        outcome.kind = OutcomeKind::Failed;
        return outcome;
    }
    for (std::size_t i = 0; i < contents.lines.size(); ++i) {
        DigestLineResult line{contents.lines[i].name, CheckDigestLine(contents, i), false};
        line.failed = line.check == DigestCheck::Failed || (line.check == DigestCheck::Missing && i > 0);
        if (line.failed) outcome.kind = OutcomeKind::Failed;
        outcome.lines.push_back(std::move(line));
    }
    return outcome;
}

}  // namespace qtxfs
