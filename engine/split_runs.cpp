// The two split runs of the split job: by size and by lines. They share the window walk and
// differ only in where a sub-file ends.
#include <cerrno>

#include "engine/byte_scan.h"
#include "engine/split_job.h"
#include "engine/sub_file_delivery.h"
#include "platform/system_error.h"

namespace qtxfs {
namespace {
constexpr std::u16string_view kSplittingText = u"Splitting file ...";
}

bool SplitJob::SplitBySize() { return RunSplit(false); }
bool SplitJob::SplitByLines() { return RunSplit(true); }

std::u16string SplitJob::SubFilePath(std::uint64_t number) const {
    std::u16string path(outputDirectory_.View());
    path += u'/';
    path += SubFileName(BaseName(inputPath_), number);
    return path;
}

bool SplitJob::CreateSubFile(std::uint64_t number) {
    const std::u16string path = SubFilePath(number);
    if (!currentSubFile_.Open(std::u16string_view(path), File::Mode::CreateAlways)) {
        FailWithSystemError();
        return false;
    }
    return true;
}

bool SplitJob::WritePiece(const std::uint8_t* data, std::size_t length, Sha1Context& digest) {
    writeStopwatch_.Toggle();
    const bool ok = currentSubFile_.WriteAll(data, length);
    if (ok) {
        if (hashSubFiles_) Sha1Update(digest, data, static_cast<std::uint32_t>(length));
        bytesWritten_ += length;
    }
    writeStopwatch_.Toggle();
    if (!ok) FailWithSystemError();
    return ok;
}

bool SplitJob::CloseSubFile() {
    // A failed close can be a lost write (a full disk on a network file system).
    if (currentSubFile_.Close()) return true;
    FailWithSystemError();
    return false;
}

void SplitJob::CompleteSubFile(std::uint64_t number, Sha1Context& digest) {
    if (!IsWritten(number)) return;
    if (hashSubFiles_) {
        Sha1Digest value;
        Sha1Final(digest, value);
        if (plan_.Empty()) {
            subFileDigests_.push_back({number, value});
        } else {
            plan_.SetDigestText(static_cast<std::uint32_t>(number - 1), DigestText(value));
        }
        Sha1Init(digest);
    }
    if (delivery_ != nullptr && (compress_ || emailSubFiles_ || ftpSubFiles_)) {
        const std::u16string path = SubFilePath(number);
        delivery_->DeliverSubFile(*this, path, BaseName(path), number, runControl_, notifier_);
        progress_->Show(kSplittingText);
    }
}

bool SplitJob::RunSplit(bool byLines) {
    ReleaseRunResources();
    cancelled_ = false;
    bytesRead_ = bytesWritten_ = 0;
    readMilliseconds_ = writeMilliseconds_ = 0;
    readStopwatch_.Reset();
    writeStopwatch_.Reset();
    subFileDigests_.clear();
    if (subFileSize_ == 0) {
        messageText_ = SystemErrorText(EINVAL);
        return false;
    }
    // Bytes per sub-file, or terminators per sub-file.
    const std::uint64_t perSubFile = subFileSize_;
    const std::uint8_t terminator = TerminatorByte();
    std::uint64_t number = 1;
    std::uint64_t filled = 0;

    if (!OpenInput(byLines)) return false;
    if (IsWritten(1) && !CreateSubFile(1)) {
        inputFile_.Close();
        return false;
    }
    if (!MapInput()) return false;

    Sha1Context inputDigest, subFileDigest;
    if (hashInput_) Sha1Init(inputDigest);
    if (hashSubFiles_) Sha1Init(subFileDigest);
    viewSize_ = kWindowSize;
    readOffset_ = 0;
    progress_->Start(static_cast<std::uint32_t>(inputSize_ / kWindowSize + 1));

    // The text stays until a delivery step replaces it, and that step puts it back.
    progress_->Show(kSplittingText);
    bool open = false;  // bytes were assigned to sub-file `number` that it has not completed with
    bool done = false;
    while (readOffset_ < inputSize_ && !done) {
        if (!ReadNextWindow()) return false;
        if (hashInput_) Sha1Update(inputDigest, currentView_, viewSize_);
        readStopwatch_.Toggle();
        const bool lastWindow = readOffset_ == inputSize_;

        // A window may hold any number of sub-file boundaries.
        std::size_t at = 0;
        while (at < viewSize_) {
            const std::size_t available = viewSize_ - at;
            std::size_t piece;
            bool complete;
            if (byLines) {
                std::uint64_t found = 0;
                const std::size_t hit = FindNthByte(currentView_ + at, available, terminator, perSubFile - filled, found);
                complete = hit < available;
                piece = complete ? hit + 1 : available;
                filled += complete ? 0 : found;
            } else {
                const std::uint64_t rest = perSubFile - filled;
                piece = rest < available ? static_cast<std::size_t>(rest) : available;
                filled += piece;
                complete = filled == perSubFile;
            }
            if (IsWritten(number) && !WritePiece(currentView_ + at, piece, subFileDigest)) return false;
            at += piece;
            open = true;
            if (!complete) continue;

            if (!CloseSubFile()) return false;
            CompleteSubFile(number, subFileDigest);
            open = false;
            filled = 0;
            if (lastWindow && at == viewSize_) {
                done = true;  // the input ends exactly with this sub-file
                break;
            }
            if (Cancelled()) return false;
            ++number;
            if (IsWritten(number) && !CreateSubFile(number)) return false;
        }
        progress_->Step();
    }
    if (open) {
        if (!CloseSubFile()) return false;
        CompleteSubFile(number, subFileDigest);
    }
    currentView_ = nullptr;
    inputView_.Close();
    if (hashInput_) {
        Sha1Digest value;
        Sha1Final(inputDigest, value);
        inputDigestText_ = DigestText(value);
    }
    progress_->Clear();
    return true;
}

}  // namespace qtxfs
