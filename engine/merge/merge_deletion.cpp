// Deleting the sub-files once the output of a merge is complete and on disk.
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/merge/merge_job.h"
#include "engine/merge/merge_run_state.h"
#include "platform/file.h"
#include "platform/text_conversion.h"

namespace qtxfs {

namespace {

// The folder holding path, links resolved, or empty when it cannot be found.
std::filesystem::path FolderOf(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return {};
    // Only the parent is resolved, so a sub-file that is itself a link is judged by the folder the
    // link sits in, not by where it leads.
    const std::filesystem::path folder = std::filesystem::canonical(absolute.parent_path(), error);
    return error ? std::filesystem::path() : folder;
}

bool IsInside(const std::filesystem::path& folder, const std::filesystem::path& limit) {
    if (folder.empty() || limit.empty()) return false;
    // Whole path components are compared: with limit /a/b, folder /a/b gives "." and /a/b/c gives
    // "c", both inside, while /a/bc gives "../bc" and is outside.
    const std::filesystem::path relative = folder.lexically_relative(limit);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

void MergeJob::DeleteSubFiles(RunControl* control) {
    failedDeletions_.clear();
    std::filesystem::path limit;
    if (!deletionFolder_.empty()) {
        std::error_code error;
        limit = std::filesystem::canonical(deletionFolder_, error);
        // With limit empty, IsInside refuses every folder, so a deletion folder that cannot be
        // resolved keeps all sub-files instead of lifting the restriction.
        if (error) limit.clear();
    }
    for (const auto& entry : entries_) {
        // Checked before each file; those already deleted stay recorded in deletedPaths_, so
        // RemoveDeletedEntries can still drop them.
        if (control != nullptr && control->IsCancelled()) {
            deletionStopped_ = true;
            return;
        }
        const std::filesystem::path path = ToFsPath(entry.name);
        if (!deletionFolder_.empty() && !IsInside(FolderOf(path), limit)) {
            failedDeletions_.push_back(Bracketed(u"The sub-file [", entry.name.View(), u"] was kept: it is outside [") +
                                       FromUtf8(deletionFolder_.string()) + u"], the folder of the digest file.");
        } else if (DeleteFile(path)) {
            ++deletedCount_;
            deletedPaths_.emplace_back(entry.name.View());
        } else {
            failedDeletions_.push_back(FileErrorText(SystemError::Now("delete"), entry.name.View()));
        }
        // Also runs after a sub-file was kept or could not be deleted.
        if (afterDelete_) afterDelete_(entry.name.View());
    }
}

}  // namespace qtxfs
