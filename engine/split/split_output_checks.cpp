// What a split makes sure of before it writes a byte: it alone writes its numbered names, no
// numbered file of an earlier split would be left beside its own, and the file system has
// room for what it writes.
#include <algorithm>
#include <cerrno>
#include <map>

#include "engine/split/recovery_file_names.h"
#include "engine/split/split_input.h"
#include "engine/split/split_job.h"
#include "engine/split/split_run.h"
#include "engine/split/stale_sub_files.h"
#include "engine/split/sub_file_plan.h"
#include "engine/text_forms.h"
#include "platform/file.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

std::u16string Count(std::uint64_t value) { return GroupedDecimalText(static_cast<std::int64_t>(value)); }

}  // namespace

bool SplitJob::CountSubFiles(const SplitOptions& options, const SplitRunContext& context, std::uint64_t& count) {
    if (options.mode == SplitMode::SplitByLines && !results_.lineCountKnown) {
        SplitOptions counting = options;
        counting.mode = SplitMode::CountLines;
        SplitRun run(counting, context, plan_, nullptr, results_);
        if (!run.CountLines()) return false;
        results_.lineCountKnown = true;
    }
    count = SubFileCount(options, ShapeOfInput(options, results_.lineCount));
    return true;
}

bool SplitJob::SpaceNeeded(const SplitOptions& options, std::uint64_t count, const std::vector<NumberedFile>& files,
                           std::uint64_t& bytes) const {
    const std::uint64_t size = ShapeOfInput(options, 0).size;
    std::map<std::uint64_t, std::uint64_t> replaced;  // number -> bytes of the file it replaces
    for (const NumberedFile& file : files)
        if (file.canonical && file.number >= 1 && file.number <= count && plan_.IsWritten(file.number))
            replaced[file.number] = file.bytes;
    bool all = plan_.Empty() || plan_.Count() == count;
    for (std::uint32_t e = 0; all && e < plan_.Count(); ++e) all = plan_.IsSelected(e);
    if (options.mode == SplitMode::SplitByLines) {
        // Where a sub-file by lines ends is known only once the walk gets there: what the whole
        // split adds is what can be told.
        if (!all) return false;
        std::uint64_t freed = 0;
        for (const auto& [number, old] : replaced) freed += old;
        bytes = size > freed ? size - freed : 0;
        return true;
    }
    // Before sub-file k replaces its old file: every sub-file up to k written, the old files
    // before k gone. The most is reached at a replaced number or at the end.
    std::vector<std::uint64_t> numbers;
    for (std::uint32_t e = 0; e < plan_.Count(); ++e)
        if (plan_.IsSelected(e)) numbers.push_back(e + 1);
    std::uint64_t peak = 0;
    std::uint64_t written = 0;
    std::uint64_t gone = 0;
    auto at = [&](std::uint64_t total) { peak = std::max(peak, total > gone ? total - gone : 0); };
    if (plan_.Empty()) {
        const std::uint64_t per = options.subFileSize;
        for (const auto& [number, old] : replaced) {
            at(number >= count ? size : number * per);
            gone += old;
        }
        at(size);
    } else {
        for (std::uint64_t number : numbers) {
            written += SubFileBytes(options, size, number);
            at(written);
            if (const auto old = replaced.find(number); old != replaced.end()) gone += old->second;
        }
    }
    bytes = peak;
    return true;
}

bool SplitJob::FindStaleSubFiles(const SplitOptions& options, std::vector<std::u16string>& names) {
    names.clear();
    std::vector<NumberedFile> files;
    SystemError error;
    if (!ListNumberedFiles(options.outputDirectory, BaseName(options.inputPath), files, error)) {
        results_.errorText = FileErrorText(error, options.outputDirectory);
        return false;
    }
    std::vector<std::u16string> recoveryFiles;
    if (!ListRecoveryFiles(options.outputDirectory, BaseName(options.inputPath), recoveryFiles, error)) {
        results_.errorText = FileErrorText(error, options.outputDirectory);
        return false;
    }
    if (files.empty() && recoveryFiles.empty()) return true;
    std::uint64_t count = 0;
    if (JudgeSplitInput(options) != SplitInputVerdict::Empty && !CountSubFiles(options, {}, count)) return false;
    names = StaleNames(files, count);
    std::vector<std::u16string> staleRecovery;
    if (!FindStaleRecoveryFiles(options, count, staleRecovery)) return false;
    names.insert(names.end(), staleRecovery.begin(), staleRecovery.end());
    return true;
}

bool SplitJob::RemoveStale(std::u16string_view directory, std::u16string_view name) {
    const std::u16string path = InDirectory(directory, name);
    if (DeleteFile(ToFsPath(path))) return true;
    results_.systemError = SystemError::Now("delete");
    results_.errorPath = path;
    results_.errorText = FileErrorText(results_.systemError, path);
    return false;
}

bool SplitJob::LockOutputFolder(std::u16string_view directory, std::u16string_view name, NameLock& lock) {
    if (!IsDirectory(ToFsPath(directory))) {
        const int code = errno;
        const SystemError missing{PathExists(ToFsPath(directory)) ? ENOTDIR : code, "open"};
        results_.systemError = missing;
        results_.errorPath = directory;
        results_.errorText = FileErrorText(missing, directory);
        return false;
    }
    switch (lock.TryAcquire(ToFsPath(directory), ToFsPath(name))) {
        case NameLock::Result::Acquired: break;
        case NameLock::Result::Busy:
            results_.errorText = u"Another split or merge is writing " + std::u16string(name) + u" in " +
                                 std::u16string(directory) + u".";
            return false;
        case NameLock::Result::Failed:
            results_.systemError = lock.Error();
            results_.errorPath = InDirectory(directory, FromUtf8(NameLock::LockFileName(ToFsPath(name)).string()));
            results_.errorText = FileErrorText(lock.Error(), results_.errorPath);
            return false;
    }
    return true;
}

bool SplitJob::PrepareOutput(const SplitOptions& options, const SplitRunContext& context, NameLock& lock) {
    const std::u16string_view directory = options.outputDirectory;
    const std::u16string_view name = BaseName(options.inputPath);
    if (!LockOutputFolder(directory, name, lock)) return false;

    const SplitInputVerdict verdict = JudgeSplitInput(options);
    if (verdict == SplitInputVerdict::NotSingleByte) {
        results_.errorText = kNotSingleByteText;
        return false;
    }
    // An input that cannot be read is named by the run's own open.
    if (verdict == SplitInputVerdict::Unreadable) return true;

    std::vector<NumberedFile> files;
    SystemError error;
    if (!ListNumberedFiles(directory, name, files, error)) {
        results_.systemError = error;
        results_.errorPath = directory;
        results_.errorText = FileErrorText(error, directory);
        return false;
    }
    std::uint64_t count = 0;
    const bool empty = verdict == SplitInputVerdict::Empty;
    // Without numbered files there is nothing a count could make stale: a split by lines that
    // has not been counted counts only when there are.
    // A split by lines with recovery data counts too: the recovery data's size is part of the
    // room it needs.
    const bool countNeeded = !empty && (options.mode == SplitMode::SplitBySize || results_.lineCountKnown ||
                                        !files.empty() || options.recovery.Any());
    if (countNeeded && !CountSubFiles(options, context, count)) return false;
    if (!empty && options.recovery.Any()) {
        // A choice the sub-files cannot meet is refused before the first of them is written.
        if (const RecoveryEstimate estimate = EstimateRecoveryOf(options, count); !estimate.problem.empty()) {
            results_.errorText = u"Cannot make the recovery data: " + estimate.problem;
            return false;
        }
    }
    const std::vector<std::u16string> stale = StaleNames(files, count);
    std::vector<std::u16string> staleRecovery;
    if (!FindStaleRecoveryFiles(options, empty ? 0 : count, staleRecovery)) return false;
    if ((!stale.empty() || !staleRecovery.empty()) && !options.replaceStale) {
        results_.staleRefused = true;
        std::u16string text;
        if (!stale.empty())
            text = std::u16string(directory) + u" holds " + Count(stale.size()) +
                   (stale.size() == 1 ? u" numbered file" : u" numbered files") +
                   u" of an earlier split that this split would not replace: " + NamesInBrief(stale) + u".";
        if (!staleRecovery.empty())
            text += (text.empty() ? u"" : u" ") + std::u16string(directory) + u" holds " + Count(staleRecovery.size()) +
                    (staleRecovery.size() == 1 ? u" recovery file" : u" recovery files") +
                    u" of an earlier split that this split would not replace: " + NamesInBrief(staleRecovery) + u".";
        results_.errorText = text;
        return false;
    }
    for (const std::u16string& staleName : stale) {
        if (!RemoveStale(directory, staleName)) return false;
        results_.removedStale.push_back(staleName);
    }
    for (const std::u16string& staleName : staleRecovery) {
        if (!RemoveStale(directory, staleName)) return false;
        results_.removedStaleRecovery.push_back(staleName);
    }
    if (!empty && !CheckSeriesForRecovery(options)) return false;
    if (empty) {
        results_.emptyInput = true;
        return true;
    }

    std::uint64_t bytes = 0;
    std::uint64_t available = 0;
    const bool known = SpaceNeeded(options, count, files, bytes);
    // The recovery files come after the last sub-file, beside all of them.
    if (known && options.recovery.Any()) bytes += EstimateRecoveryOf(options, count).bytes;
    if (known && AvailableBytes(ToFsPath(directory), available) && bytes > available) {
        results_.errorText = u"Not enough free space in " + std::u16string(directory) + u": the split needs " +
                             Count(bytes) + u" bytes, " + Count(available) + u" bytes are free.";
        return false;
    }
    return true;
}

}  // namespace qtxfs
