// Counts and splits of a stream (standard input): SplitJob's side of them.
#include <cerrno>

#include "engine/split/recovery_file_names.h"
#include "engine/split/split_job.h"
#include "engine/split/stream_split_run.h"
#include "engine/text_forms.h"
#include "platform/file.h"
#include "platform/name_lock.h"
#include "platform/text_conversion.h"

namespace qtxfs {

bool SplitJob::CheckStreamOutput(const SplitOptions& options, std::vector<NumberedFile>& numbered,
                                 std::vector<std::u16string>& recovery) {
    const std::u16string_view directory = options.outputDirectory;
    const std::u16string_view name = BaseName(options.inputPath);
    SystemError error;
    if (!ListNumberedFiles(directory, name, numbered, error) || !ListRecoveryFiles(directory, name, recovery, error)) {
        results_.systemError = error;
        results_.errorPath = directory;
        results_.errorText = FileErrorText(error, directory);
        return false;
    }
    if (options.replaceStale || (numbered.empty() && recovery.empty())) return true;
    std::vector<std::u16string> names;
    for (const NumberedFile& file : numbered) names.push_back(file.name);
    names.insert(names.end(), recovery.begin(), recovery.end());
    results_.staleRefused = true;
    results_.errorText =
        std::u16string(directory) + u" holds " + GroupedDecimalText(static_cast<std::int64_t>(names.size())) +
        (names.size() == 1 ? u" file" : u" files") + u" of an earlier split of " + std::u16string(name) + u": " +
        NamesInBrief(names) + u". A split of standard input cannot tell beforehand which of them it would replace.";
    return false;
}

bool SplitJob::RemoveStaleAfterStream(const SplitOptions& options, const std::vector<NumberedFile>& numbered,
                                      const std::vector<std::u16string>& recovery) {
    for (const std::u16string& stale : StaleNames(numbered, results_.finishedSubFiles)) {
        if (!RemoveStale(options.outputDirectory, stale)) return false;
        results_.removedStale.push_back(stale);
    }
    // No recovery data is made from a stream: an earlier set would describe other sub-files.
    for (const std::u16string& stale : recovery) {
        if (!RemoveStale(options.outputDirectory, stale)) return false;
        results_.removedStaleRecovery.push_back(stale);
    }
    return true;
}

bool SplitJob::RunStream(const SplitOptions& options, int descriptor, const SplitRunContext& context) {
    inputPath_ = options.inputPath;
    outputDirectory_ = options.outputDirectory;
    inputSize_ = 0;
    plan_.Clear();
    results_.StartRun();
    SplitOptions effective = options;
    effective.digestInput = options.digestInput || options.WritesDigestFile();
    if (options.mode == SplitMode::CountLines) {
        results_.lineCountKnown = false;
        StreamSplitRun run(effective, descriptor, context, results_);
        results_.lineCountKnown = run.CountLines();
        inputSize_ = results_.bytesRead;
        return results_.lineCountKnown;
    }
    if (options.recovery.Any() || options.delivery.Any()) {
        results_.errorText = u"A split of standard input makes no recovery data and delivers nothing.";
        return false;
    }
    const std::u16string_view directory = options.outputDirectory;
    const std::u16string_view name = BaseName(options.inputPath);
    NameLock lock;
    if (!LockOutputFolder(directory, name, lock)) return false;
    std::vector<NumberedFile> numbered;
    std::vector<std::u16string> recovery;
    if (!CheckStreamOutput(effective, numbered, recovery)) return false;
    bool ok;
    {
        StreamSplitRun run(effective, descriptor, context, results_);
        ok = run.Split();
        results_.incompleteSubFile = run.OpenSubFile();
    }
    inputSize_ = results_.bytesRead;
    if (ok && options.replaceStale) ok = RemoveStaleAfterStream(effective, numbered, recovery);
    if (ok && !results_.emptyInput && options.WritesDigestFile()) ok = WriteDigestFileOf();
    return ok;
}

}  // namespace qtxfs
