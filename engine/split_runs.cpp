// The two split runs: by size and by lines. They share the window walk and differ only in
// where a sub-file ends.
#include <cerrno>

#include "engine/byte_scan.h"
#include "engine/split_run.h"
#include "platform/system_error.h"

namespace qtxfs {
namespace {
constexpr std::u16string_view kSplittingText = u"Splitting file ...";
}

std::u16string SplitRun::SubFilePath(std::uint64_t number) const {
    std::u16string path(options_.outputDirectory);
    path += u'/';
    path += SubFileName(BaseName(options_.inputPath), number);
    return path;
}

bool SplitRun::CreateSubFile(std::uint64_t number) {
    if (!subFile_.Open(std::u16string_view(SubFilePath(number)), File::Mode::CreateAlways)) return FailWithSystemError();
    return true;
}

bool SplitRun::WritePiece(const std::uint8_t* data, std::size_t length) {
    writeStopwatch_.Start();
    const bool ok = subFile_.WriteAll(data, length);
    if (!ok) FailWithSystemError();
    if (ok) {
        if (options_.hashSubFiles) Sha1Update(subFileDigest_, data, static_cast<std::uint32_t>(length));
        results_.bytesWritten += length;
    }
    writeStopwatch_.Stop();
    return ok;
}

bool SplitRun::CloseSubFile() {
    // A failed close can be a lost write (a full disk on a network file system).
    return subFile_.Close() || FailWithSystemError();
}

void SplitRun::CompleteSubFile(std::uint64_t number) {
    if (!plan_.IsWritten(number)) return;
    if (options_.hashSubFiles) {
        Sha1Digest value;
        Sha1Final(subFileDigest_, value);
        if (plan_.Empty()) {
            results_.subFileDigests.push_back({number, value});
        } else {
            plan_.SetDigestText(static_cast<std::uint32_t>(number - 1), DigestText(value));
        }
        Sha1Init(subFileDigest_);
    }
    if (delivery_ == nullptr || !options_.delivery.Any()) return;
    const std::u16string path = SubFilePath(number);
    FinishedSubFile finished;
    finished.directory = options_.outputDirectory;
    finished.inputName = BaseName(options_.inputPath);
    finished.number = number;
    finished.path = path;
    finished.name = BaseName(path);
    if (std::u16string error = delivery_->DeliverSubFile(finished, context_); !error.empty()) results_.errorText = error;
    Progress().Show(kSplittingText);
}

bool SplitRun::Split() {
    if (options_.subFileSize == 0) return Fail(SystemErrorText(EINVAL));
    const bool byLines = options_.mode == SplitMode::SplitByLines;
    // Bytes per sub-file, or terminators per sub-file.
    const std::uint64_t perSubFile = options_.subFileSize;
    const std::uint8_t terminator = options_.TerminatorByte();
    std::uint64_t number = 1;
    std::uint64_t filled = 0;

    if (!OpenInput(byLines)) return false;
    if (plan_.IsWritten(1) && !CreateSubFile(1)) return false;
    if (!CreateView()) return false;
    if (delivery_ != nullptr && options_.delivery.Any()) delivery_->BeginRun(options_.delivery);

    if (options_.hashInput) Sha1Init(inputDigest_);
    if (options_.hashSubFiles) Sha1Init(subFileDigest_);
    StartProgress();

    // The text stays until a delivery step replaces it, and that step puts it back.
    Progress().Show(kSplittingText);
    bool open = false;  // bytes were assigned to sub-file `number` that it has not completed with
    bool done = false;
    while (readOffset_ < inputSize_ && !done) {
        if (!ReadNextWindow()) return false;
        if (options_.hashInput) Sha1Update(inputDigest_, window_, windowSize_);
        readStopwatch_.Stop();
        const bool lastWindow = readOffset_ == inputSize_;

        // A window may hold any number of sub-file boundaries.
        std::size_t at = 0;
        while (at < windowSize_) {
            const std::size_t available = windowSize_ - at;
            std::size_t piece;
            bool complete;
            if (byLines) {
                std::uint64_t found = 0;
                const std::size_t hit = FindNthByte(window_ + at, available, terminator, perSubFile - filled, found);
                complete = hit < available;
                piece = complete ? hit + 1 : available;
                filled += complete ? 0 : found;
            } else {
                const std::uint64_t rest = perSubFile - filled;
                piece = rest < available ? static_cast<std::size_t>(rest) : available;
                filled += piece;
                complete = filled == perSubFile;
            }
            if (plan_.IsWritten(number) && !WritePiece(window_ + at, piece)) return false;
            at += piece;
            open = true;
            if (!complete) continue;

            if (!CloseSubFile()) return false;
            CompleteSubFile(number);
            open = false;
            filled = 0;
            if (lastWindow && at == windowSize_) {
                done = true;  // the input ends exactly with this sub-file
                break;
            }
            if (Cancelled()) return false;
            ++number;
            if (plan_.IsWritten(number) && !CreateSubFile(number)) return false;
        }
        Progress().Step();
    }
    if (open) {
        if (!CloseSubFile()) return false;
        CompleteSubFile(number);
    }
    window_ = nullptr;
    view_.Close();
    if (options_.hashInput) {
        Sha1Digest value;
        Sha1Final(inputDigest_, value);
        results_.inputDigestText = DigestText(value);
    }
    Progress().Clear();
    return true;
}

}  // namespace qtxfs
