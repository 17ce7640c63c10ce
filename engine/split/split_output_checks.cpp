// What a split makes sure of before it writes a byte: it alone writes its numbered names, no
// numbered file of an earlier split would be left beside its own, and the file system has
// room for what it writes.
#include <cerrno>

#include "engine/split/split_input.h"
#include "engine/split/split_job.h"
#include "engine/split/split_run.h"
#include "engine/split/stale_sub_files.h"
#include "engine/text_forms.h"
#include "platform/file.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

std::u16string InDirectory(std::u16string_view directory, std::u16string_view name) {
    std::u16string path(directory);
    if (!path.empty() && path.back() != u'/') path += u'/';
    path += name;
    return path;
}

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

bool SplitJob::BytesToWrite(const SplitOptions& options, std::uint64_t count, std::uint64_t& bytes) const {
    const std::uint64_t size = ShapeOfInput(options, 0).size;
    bool all = plan_.Empty() || plan_.Count() == count;
    for (std::uint32_t e = 0; all && e < plan_.Count(); ++e) all = plan_.IsSelected(e);
    if (all) {
        bytes = size;
        return true;
    }
    // Where a sub-file by lines ends is known only once the walk gets there.
    if (options.mode == SplitMode::SplitByLines) return false;
    bytes = 0;
    for (std::uint32_t e = 0; e < plan_.Count(); ++e)
        if (plan_.IsSelected(e)) bytes += SubFileBytes(options, size, e + 1);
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
    if (files.empty()) return true;
    std::uint64_t count = 0;
    if (JudgeSplitInput(options) != SplitInputVerdict::Empty && !CountSubFiles(options, {}, count)) return false;
    names = StaleNames(files, count);
    return true;
}

bool SplitJob::PrepareOutput(const SplitOptions& options, const SplitRunContext& context, NameLock& lock) {
    const std::u16string_view directory = options.outputDirectory;
    const std::u16string_view name = BaseName(options.inputPath);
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
    const bool countNeeded =
        !empty && (options.mode == SplitMode::SplitBySize || results_.lineCountKnown || !files.empty());
    if (countNeeded && !CountSubFiles(options, context, count)) return false;
    const std::vector<std::u16string> stale = StaleNames(files, count);
    if (!stale.empty() && !options.replaceStale) {
        results_.staleRefused = true;
        results_.errorText = std::u16string(directory) + u" holds " + Count(stale.size()) +
                             (stale.size() == 1 ? u" numbered file" : u" numbered files") +
                             u" of an earlier split that this split would not replace: " + NamesInBrief(stale) + u".";
        return false;
    }
    for (const std::u16string& staleName : stale) {
        const std::u16string path = InDirectory(directory, staleName);
        if (!DeleteFile(ToFsPath(path))) {
            results_.systemError = SystemError::Now("delete");
            results_.errorPath = path;
            results_.errorText = FileErrorText(results_.systemError, path);
            return false;
        }
        results_.removedStale.push_back(staleName);
    }
    if (empty) {
        results_.emptyInput = true;
        return true;
    }

    std::uint64_t bytes = 0;
    std::uint64_t available = 0;
    if (BytesToWrite(options, count, bytes) && AvailableBytes(ToFsPath(directory), available) && bytes > available) {
        results_.errorText = u"Not enough free space in " + std::u16string(directory) + u": the split writes " +
                             Count(bytes) + u" bytes, " + Count(available) + u" bytes are free.";
        return false;
    }
    return true;
}

}  // namespace qtxfs
