// Deleting the sub-files once the output of a merge is complete and on disk.
#include "engine/merge/merge_job.h"
#include "platform/file.h"

namespace qtxfs {

void MergeJob::DeleteSubFiles(RunControl* control) {
    for (const auto& entry : entries_) {
        if (control != nullptr && control->IsCancelled()) {
            deletionStopped_ = true;
            return;
        }
        if (DeleteFile(ToFsPath(entry.name))) {  // failures do not count
            ++deletedCount_;
            deletedPaths_.emplace_back(entry.name.View());
        }
        if (afterDelete_) afterDelete_(entry.name.View());
    }
}

}  // namespace qtxfs
