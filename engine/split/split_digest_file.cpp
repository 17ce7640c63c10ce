#include "engine/split/split_digest_file.h"

#include "engine/split/split_job.h"
#include "engine/split/sub_file_plan.h"
#include "platform/file.h"

namespace qtxfs {

std::u16string SplitDigestFilePath(const SplitJob& job) {
    return InDirectory(job.OutputDirectory(), std::u16string(BaseName(job.InputPath())) + u".sha1");
}

std::vector<DigestFileLine> SplitDigestFileLines(const SplitJob& job) {
    std::vector<DigestFileLine> lines;
    // The whole file by its bare name, as if it lay beside its parts: where a merge puts it, so
    // `sha1sum -c --ignore-missing` passes before the merge and `sha1sum -c` after it.
    lines.push_back(
        {InDirectory(job.OutputDirectory(), BaseName(job.InputPath())), std::u16string(job.InputDigestText())});
    // Only the entries this split wrote: an entry left out keeps the digest of an earlier run.
    for (std::uint32_t i = 0; i < job.PlanCount(); ++i)
        if (job.IsEntrySelected(i))
            lines.push_back(
                {InDirectory(job.OutputDirectory(), job.EntryName(i)->View()), job.EntryDigestText(i)->Str()});
    for (std::size_t i = 0; i < job.SubFileDigestCount(); ++i)
        lines.push_back({InDirectory(job.OutputDirectory(), job.SubFileDigestName(i)), job.SubFileDigestText(i)});
    for (const MadeRecoveryFile& file : job.RecoveryFiles())
        lines.push_back({InDirectory(job.OutputDirectory(), file.name), file.sha1});
    return lines;
}

bool WriteSplitDigestFile(const SplitJob& job, std::u16string& errorText) {
    return WriteDigestFile(ToFsPath(SplitDigestFilePath(job)), SplitDigestFileLines(job), errorText);
}

}  // namespace qtxfs
