#pragma once
// The digest file a split leaves beside its sub-files: DIR/NAME.sha1.
#include <string>

#include "engine/digest/digest_file.h"

namespace qtxfs {

class SplitJob;

// DIR/NAME.sha1 for the job's last split.
std::u16string SplitDigestFilePath(const SplitJob& job);
// The whole file first (named as if it lay in the output folder), then every sub-file with a
// digest, then the recovery files, as full paths.
std::vector<DigestFileLine> SplitDigestFileLines(const SplitJob& job);
// Writes SplitDigestFileLines to SplitDigestFilePath; false with an error text.
bool WriteSplitDigestFile(const SplitJob& job, std::u16string& errorText);

}  // namespace qtxfs
