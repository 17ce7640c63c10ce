// The merge run: sub-files are copied, in list order and in windows of kWindowSize bytes on
// both sides, into an output file that has its final size (and its disk space) before the
// first byte is copied. Digests are taken from the bytes as they pass.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/digest/digest_thread.h"
#include "engine/digest/sha1.h"
#include "engine/merge/merge_job.h"
#include "engine/merge/merge_run_state.h"
#include "engine/merge/merge_write_back.h"
#include "engine/stopwatch.h"
#include "engine/temporary_file.h"
#include "platform/clock.h"
#include "platform/system_error.h"

namespace qtxfs {

namespace {

std::u16string ChangedSizeText(const FileEntry& entry) {
    return Bracketed(u"The size of file [", entry.name.View(), u"] changed during the merge.");
}

// The output is freshly reserved and reads as zeros, so all-zero pieces need no write; a
// sparse input then costs no disk writes.
bool IsAllZero(const std::uint8_t* data, std::size_t length) {
    constexpr std::size_t kHead = 16;
    for (std::size_t i = 0; i < length && i < kHead; ++i)
        if (data[i] != 0) return false;
    return length <= kHead || std::memcmp(data, data + kHead, length - kHead) == 0;
}

bool SameDigest(std::u16string_view a, std::u16string_view b) {
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'f' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return upper(x) == upper(y); });
}

bool KernelCannotCopy(int code) { return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP; }

}  // namespace

ProgressTarget& MergeJob::Progress() {
    static ProgressTarget absent;
    return progress_ != nullptr ? *progress_ : absent;
}

bool MergeJob::Fail(std::u16string_view text) {
    errorText_ = text;
    return false;
}

bool MergeJob::Fail(const SystemError& error, std::u16string_view path) {
    systemError_ = error;
    errorPath_ = path;
    return Fail(FileErrorText(error, path));
}

bool MergeJob::FailToOpen(const SystemError& error, std::u16string_view path) {
    systemError_ = error;
    errorPath_ = path;
    return Fail(Bracketed(u"Failed to open file [", path, u"] for read."));
}

// Creating the output would destroy a sub-file that is the same file under any name.
bool MergeJob::OutputIsASubFile() {
    const auto output = ToFsPath(outputPath_);
    for (const auto& entry : entries_) {
        const auto input = ToFsPath(entry.name);
        if (SameFile(output, input) || SamePathText(output, input)) {
            Fail(Bracketed(u"The output file [", outputPath_.View(), u"] is one of the sub-files to merge."));
            return true;
        }
    }
    return false;
}

bool MergeJob::CreateOutput(TemporaryFile& output) {
    if (!output.Create(ToFsPath(outputPath_))) return Fail(SystemError::Now("create"), outputPath_.View());
    if (totalSize_ == 0) {  // nothing to map: every sub-file is empty
        if (entries_.empty()) return Fail(SystemErrorText(EINVAL));
        return Fail({EINVAL, "map"}, entries_.front().name.View());
    }
    // The whole size is reserved now, so a disk that fills fails here and not half-way.
    if (!output.Handle().Reserve(static_cast<std::uint64_t>(totalSize_)))
        return Fail(output.Handle().LastError(), outputPath_.View());
    outputFile_ = File(output.Handle().Release());
    writeBack_ = std::make_unique<MergeWriteBack>(outputFile_);
    return true;
}

void MergeJob::OpenNextOutputWindow() {
    const std::int64_t left = totalSize_ - outputOffset_;
    const auto size = static_cast<std::uint32_t>(left < kWindowSize ? left : kWindowSize);
    outputOffset_ += size;
    bytesWritten_ += size;
    viewRemaining_ = size;
}

bool MergeJob::WritePiece(const std::uint8_t* data, std::uint64_t sourceOffset, std::uint32_t length,
                          std::uint64_t position, RunState& state) {
    if (data == nullptr && state.kernelCopy) {
        const std::int64_t n = CopyFileRange(inputFile_, sourceOffset, outputFile_, position, length);
        if (n == length) {
            writeBack_->Written(position, length);
            return true;
        }
        if (n >= 0) return Fail(ChangedSizeText(*state.entry));
        if (!KernelCannotCopy(errno)) return Fail(SystemError::Now("copy"), state.entry->name.View());
        state.kernelCopy = false;
    }
    if (data == nullptr) {
        if (!window_) window_.reset(new std::uint8_t[kWindowSize]);
        const std::int64_t n = inputFile_.ReadAt(window_.get(), length, sourceOffset);
        if (n < 0) return Fail(inputFile_.LastError(), state.entry->name.View());
        if (n != length) return Fail(ChangedSizeText(*state.entry));
        data = window_.get();
    }
    if (!IsAllZero(data, length)) {
        if (!outputFile_.WriteAllAt(data, length, position)) return Fail(outputFile_.LastError(), outputPath_.View());
        writeBack_->Written(position, length);
    }
    return true;
}

// A chunk never exceeds a window, so it lands in at most two output windows.
bool MergeJob::PlaceChunk(const std::uint8_t* data, std::uint64_t sourceOffset, RunState& state) {
    std::uint32_t done = 0;
    while (done < chunkLength_) {
        if (viewRemaining_ == 0) {
            OpenNextOutputWindow();
            if (viewRemaining_ == 0) return Fail(ChangedSizeText(*state.entry));
        }
        const std::uint32_t piece = std::min(chunkLength_ - done, viewRemaining_);
        const auto position = static_cast<std::uint64_t>(outputOffset_ - viewRemaining_);
        if (!WritePiece(data != nullptr ? data + done : nullptr, sourceOffset + done, piece, position, state))
            return false;
        viewRemaining_ -= piece;
        done += piece;
    }
    return true;
}

std::uint8_t* MergeJob::NextWindow(RunState& state) {
    if (!state.ring) {
        if (!window_) window_.reset(new std::uint8_t[kWindowSize]);
        return window_.get();
    }
    // The window this one reuses must have been hashed; waiting for that counts as reading,
    // as the hashing did when it ran here.
    const std::uint64_t number = ++state.windowNumber;
    if (number > RunState::kWindowsInFlight) state.digests->WaitPassed(number - RunState::kWindowsInFlight);
    return state.ring.get() + (number % RunState::kWindowsInFlight) * kWindowSize;
}

bool MergeJob::MergeEntry(FileEntry& entry, std::uint64_t measuredSize, RunState& state) {
    state.entry = &entry;
    state.read.Start();
    if (!inputFile_.Open(entry.name, File::Mode::Read)) return FailToOpen(inputFile_.LastError(), entry.name.View());
    inputFile_.AdviseSequential();
    const std::int64_t size = inputFile_.Size();
    if (size < 0) return Fail(inputFile_.LastError(), entry.name.View());
    subFileRemaining_ = size;
    inputOffset_ = 0;
    if (static_cast<std::uint64_t>(size) != measuredSize) return Fail(ChangedSizeText(entry));
    if (size == 0) return Fail({EINVAL, "map"}, entry.name.View());  // an empty file cannot be mapped
    state.read.Stop();

    while (subFileRemaining_ > 0) {
        if (state.control != nullptr && !state.control->Checkpoint()) return false;
        state.read.Start();
        chunkLength_ = static_cast<std::uint32_t>(subFileRemaining_ < kWindowSize ? subFileRemaining_ : kWindowSize);
        const auto sourceOffset = static_cast<std::uint64_t>(inputOffset_);
        const std::uint8_t* data = nullptr;
        if (!state.kernelCopy) {
            std::uint8_t* window = NextWindow(state);
            const std::int64_t n = inputFile_.ReadAt(window, chunkLength_, sourceOffset);
            if (n < 0) return Fail(inputFile_.LastError(), entry.name.View());
            if (n != chunkLength_) return Fail(ChangedSizeText(entry));
            data = window;
            // Both digests see the same bytes: the part's and, in order, the output's.
            if (state.digests)
                state.digests->Update(StreamsFor(state.digestOutput, state.digestParts), data, chunkLength_);
        }
        inputOffset_ += chunkLength_;
        subFileRemaining_ -= chunkLength_;
        bytesRead_ += chunkLength_;
        state.read.Stop();

        state.write.Start();
        const bool placed = PlaceChunk(data, sourceOffset, state);
        state.write.Stop();
        if (!placed) return false;
        if (state.digests) state.digests->Mark(state.windowNumber);
        Progress().Step();
    }
    // A file that grew while it was copied would leave its tail out of the output.
    if (inputFile_.Size() != size) return Fail(ChangedSizeText(entry));
    if (state.digestParts) {
        entry.digest = DigestText(state.digests->FinishAndTake(DigestStreams::Part));
        const std::size_t index = static_cast<std::size_t>(&entry - entries_.data());
        if (!state.expectedParts.empty() && !SameDigest(entry.digest.View(), state.expectedParts[index]))
            return Fail(Bracketed(u"The sub-file [", entry.name.View(), u"] does not match its digest."));
    }
    inputFile_.Close();
    return true;
}

bool MergeJob::Run(RunControl* control) {
    bytesRead_ = 0;
    bytesWritten_ = 0;
    readTime_ = 0;
    writeTime_ = 0;
    ReleaseFiles();
    chunkLength_ = 0;
    viewRemaining_ = 0;
    inputOffset_ = 0;
    outputOffset_ = 0;
    subFileRemaining_ = 0;
    deletedCount_ = 0;
    deletionStopped_ = false;
    systemError_ = {};
    errorPath_.clear();
    deletedPaths_.clear();

    TemporaryFile output;
    const bool ok = RunInto(output, control);
    if (!ok) {
        if (control != nullptr && control->IsCancelled()) Fail(u"The merge was cancelled.");
        ReleaseFiles();
        output.Discard();
        return false;
    }
    // The output is complete from here on: a cancel only stops the deleting.
    if (deleteSubFiles_) DeleteSubFiles(control);
    Progress().Clear();
    return true;
}

bool MergeJob::RunInto(TemporaryFile& output, RunControl* control) {
    // Size pass: the output gets the sizes of now. A sub-file that cannot be opened stops the
    // run before anything is written.
    std::vector<std::uint64_t> sizes;
    sizes.reserve(entries_.size());
    totalSize_ = 0;
    for (const auto& entry : entries_) {
        File file;
        if (!file.Open(entry.name, File::Mode::Read)) return FailToOpen(file.LastError(), entry.name.View());
        const std::int64_t size = std::max<std::int64_t>(file.Size(), 0);
        sizes.push_back(static_cast<std::uint64_t>(size));
        totalSize_ += size;
    }
    if (OutputIsASubFile()) return false;
    RunState state(readTime_, writeTime_);
    state.control = control;
    if (!ResolveExpectedDigests(state)) return false;
    state.digestParts = subFileDigests_ || !state.expectedParts.empty();
    state.digestOutput = outputDigestOn_ || !state.expectedOutput.empty();
    state.kernelCopy = !state.digestParts && !state.digestOutput;
    if (!CreateOutput(output)) return false;

    Progress().Start(static_cast<std::uint32_t>(static_cast<std::uint64_t>(totalSize_) / kWindowSize));
    if (!state.kernelCopy) {
        state.ring.reset(new std::uint8_t[RunState::kWindowsInFlight * std::size_t{kWindowSize}]);
        state.digests = std::make_unique<DigestThread>();
    }

    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const bool cancelled = control != nullptr && !control->Checkpoint();
        if (cancelled || !MergeEntry(entries_[i], sizes[i], state)) return false;
    }
    if (state.digestOutput) {
        const std::u16string text = DigestText(state.digests->FinishAndTake(DigestStreams::Whole));
        if (!state.expectedOutput.empty() && !SameDigest(text, state.expectedOutput))
            return Fail(Bracketed(u"The output file [", outputPath_.View(), u"] does not match its digest."));
        if (outputDigestOn_) outputDigest_ = text;
    }
    window_.reset();
    writeBack_.reset();
    output.Handle() = std::move(outputFile_);
    // The sub-files are the only other copy of the data: before one goes, the output must be
    // on disk, name included, or a power loss right after could lose both. Close reports
    // write errors that surface only then (network file systems).
    if (!output.Commit(deleteSubFiles_)) return Fail(SystemError::Now("save"), outputPath_.View());
    return true;
}

}  // namespace qtxfs
