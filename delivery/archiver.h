#pragma once
// Makes ZIP and 7z archives with libarchive. The archive is built under a temporary name in a
// private directory inside the working directory and renamed into place only when it is complete, so no half-made
// archive ever stands at the archive path.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive_format.h"

namespace qtxfs {

class RunControl;

struct ArchiveRequest {
    ArchiveFormat format = ArchiveFormat::Zip;
    int level = 5;  // the archiver's level 0..9; 0 stores without compression
    std::filesystem::path archivePath;
    std::vector<std::filesystem::path> files;  // packed under their file names, in order
    std::filesystem::path workingDirectory;    // where the private work directory is made; empty: $TMPDIR
};

struct ArchiveOutcome {
    enum class Status { Made, Failed, Cancelled };
    Status status = Status::Failed;
    std::u16string errorText;  // set when Failed
    bool Made() const { return status == Status::Made; }
};

// Replaces whatever stands at the archive path. The control, when given, is checked between
// blocks of input; a cancelled or failed run leaves no file behind.
ArchiveOutcome MakeArchive(const ArchiveRequest& request, RunControl* control);

}  // namespace qtxfs
