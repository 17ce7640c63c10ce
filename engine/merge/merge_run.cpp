// The merge run: sub-files are copied, in list order and in windows of kWindowSize bytes on
// both sides, into an output file that has its final size (and its disk space) before the
// first byte is copied; a device, FIFO or descriptor instead takes them in order as they come.
// Digests are taken from the bytes as they pass.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/digest/digest_thread.h"
#include "engine/digest/sha1.h"
#include "engine/merge/merge_job.h"
#include "engine/merge/merge_output.h"
#include "engine/merge/merge_run_state.h"
#include "engine/merge/merge_write_back.h"
#include "engine/stopwatch.h"
#include "engine/temporary_file.h"
#include "platform/clock.h"
#include "platform/name_lock.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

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

bool IdentityOrder(const FileIdentity& a, const FileIdentity& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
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
    if (error.code == ENOENT) brokenPart_ = path;
    return Fail(Bracketed(u"Failed to open file [", path, u"] for read."));
}

bool MergeJob::ResolveOutput(MergeOutput& output) {
    SystemError error;
    const bool resolved = outputDescriptor_ >= 0 ? output.ResolveDescriptor(outputDescriptor_, error)
                                                 : output.Resolve(ToFsPath(outputPath_), error);
    if (!resolved) return Fail(error, outputPath_.View());
    switch (output.GetKind()) {
        case MergeOutput::Kind::Folder:
            return Fail(Bracketed(u"The output [", outputPath_.View(), u"] is a folder; name a file in it instead."));
        case MergeOutput::Kind::Socket:
            return Fail(Bracketed(u"The output [", outputPath_.View(), u"] is a socket, which cannot take a file."));
        case MergeOutput::Kind::Replaced:
        case MergeOutput::Kind::Stream: break;
    }
    streaming_ = output.Streams();
    return true;
}

bool MergeJob::ClaimOutputName(const MergeOutput& output, NameLock& lock) {
    const std::filesystem::path& target = output.Target();
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    switch (lock.TryAcquire(folder, target.filename())) {
        case NameLock::Result::Acquired: break;
        case NameLock::Result::Busy:
            return Fail(u"Another split or merge is writing " + FromUtf8(target.filename().string()) + u" in " +
                        FromUtf8(folder.string()) + u".");
        // The lock file is the first thing made in the folder: what keeps it from being made
        // keeps the output from being created.
        case NameLock::Result::Failed: return Fail({lock.Error().code, "create"}, outputPath_.View());
    }
    for (const auto& path : TemporaryFile::RemoveLeftovers(target))
        removedLeftovers_.push_back(FromUtf8(path.string()));
    return true;
}

// The size pass: the output gets the sizes of now. A sub-file that cannot be opened stops the
// run before anything is written.
bool MergeJob::MeasureSubFiles(std::vector<std::uint64_t>& sizes, std::vector<FileIdentity>& identities) {
    sizes.reserve(entries_.size());
    identities.reserve(entries_.size());
    totalSize_ = 0;
    for (const auto& entry : entries_) {
        File file;
        if (!file.Open(entry.name, File::Mode::Read)) return FailToOpen(file.LastError(), entry.name.View());
        const std::int64_t size = std::max<std::int64_t>(file.Size(), 0);
        sizes.push_back(static_cast<std::uint64_t>(size));
        identities.push_back(file.Identity());
        totalSize_ += size;
    }
    std::sort(identities.begin(), identities.end(), IdentityOrder);
    return true;
}

// Writing the output would destroy a sub-file that is the same file under any name.
bool MergeJob::OutputIsASubFile(FileIdentity output, const std::vector<FileIdentity>& subFiles) {
    if (output == FileIdentity{}) return false;  // a new file
    const bool found = std::binary_search(subFiles.begin(), subFiles.end(), output, IdentityOrder);
    if (found) Fail(Bracketed(u"The output file [", outputPath_.View(), u"] is one of the sub-files to merge."));
    return found;
}

bool MergeJob::CreateOutput(MergeOutput& output, RunControl* control) {
    SystemError error;
    if (!output.Open(control, error)) return Fail(error, outputPath_.View());
    File& file = output.Handle();
    if (!streaming_) {
        // The whole size is reserved now, so a disk that fills fails here and not half-way.
        if (!file.Reserve(static_cast<std::uint64_t>(totalSize_))) return Fail(file.LastError(), outputPath_.View());
    }
    outputFile_ = File(file.Release());
    // A stream is written in order and has no page cache range to push out.
    if (!streaming_) writeBack_ = std::make_unique<MergeWriteBack>(outputFile_);
    return true;
}

void MergeJob::TellWhatWasStreamed() {
    if (!streaming_ || streamedBytes_ == 0) return;
    std::u16string text(errorText_.View());
    text += u"\n" + FromUtf8(std::to_string(streamedBytes_)) + u" bytes were written to [" +
            std::u16string(outputPath_.View()) + u"] already; they cannot be taken back.";
    errorText_ = text;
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
    if (streaming_) {
        if (!outputFile_.WriteAll(data, length, streamedBytes_))
            return Fail(outputFile_.LastError(), outputPath_.View());
        return true;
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
        if (!state.expectedParts.empty() && !SameDigest(entry.digest.View(), state.expectedParts[index])) {
            brokenPart_ = entry.name.View();
            return Fail(Bracketed(u"The sub-file [", entry.name.View(), u"] does not match its digest."));
        }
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
    streaming_ = false;
    streamedBytes_ = 0;
    systemError_ = {};
    errorPath_.clear();
    brokenPart_.clear();
    deletedPaths_.clear();
    lastRunRows_.reset();
    removedLeftovers_.clear();

    MergeOutput output;
    NameLock lock;  // held to the end, deletions included
    const bool ok = RunInto(output, lock, control);
    if (!ok) {
        if (control != nullptr && control->IsCancelled()) Fail(u"The merge was cancelled.");
        TellWhatWasStreamed();
        ReleaseFiles();
        output.Discard();
        return false;
    }
    // The output is complete from here on: a cancel only stops the deleting.
    if (deleteSubFiles_) DeleteSubFiles(control);
    Progress().Clear();
    return true;
}

bool MergeJob::RunInto(MergeOutput& output, NameLock& lock, RunControl* control) {
    if (entries_.empty()) return Fail(u"There are no sub-files to merge.");
    if (!ResolveOutput(output)) return false;
    // Before the sub-files are read: a split still writing them holds the same name.
    if (!streaming_ && !ClaimOutputName(output, lock)) return false;
    std::vector<std::uint64_t> sizes;
    std::vector<FileIdentity> identities;
    if (!MeasureSubFiles(sizes, identities)) return false;
    if (OutputIsASubFile(output.Identity(), identities)) return false;
    RunState state(readTime_, writeTime_);
    state.control = control;
    if (!ResolveExpectedDigests(state)) return false;
    state.digestParts = subFileDigests_ || !state.expectedParts.empty();
    state.digestOutput = outputDigestOn_ || !state.expectedOutput.empty();
    // The kernel copies between regular files only, at offsets a stream does not have.
    state.kernelCopy = !state.digestParts && !state.digestOutput && !streaming_;
    if (!CreateOutput(output, control)) return false;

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
    SystemError error;
    if (!output.Commit(deleteSubFiles_, error)) return Fail(error, outputPath_.View());
    return true;
}

}  // namespace qtxfs
