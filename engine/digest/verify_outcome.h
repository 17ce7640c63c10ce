#pragma once
// Checking the files a digest file lists, as a value: one result per line, and whether the
// digest file could be read at all. The front ends print it.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/digest/digest_file.h"
#include "engine/run_outcome.h"

namespace qtxfs {

struct DigestLineResult {
    std::u16string name;  // as the digest file writes it
    DigestCheck check = DigestCheck::Ok;
    // Missing is no failure for the whole-file line (named as the stem of the parts' numbered
    // names), which the receiving side of a split need not have.
    bool failed = false;
};

struct VerifyOutcome {
    // Failed when the digest file cannot be read or any line failed.
    OutcomeKind kind = OutcomeKind::Succeeded;
    std::u16string digestFile;
    // Why the digest file could not be read; then there are no lines.
    std::u16string errorText;
    std::vector<DigestLineResult> lines;
};

VerifyOutcome VerifyDigestFile(const std::filesystem::path& path);

}  // namespace qtxfs
