// The two split runs: by size and by lines. They share the window walk and differ only in
// where a sub-file ends.
#include <cerrno>

#include "engine/split/byte_scan.h"
#include "engine/split/split_input.h"
#include "engine/split/split_run.h"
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

std::u16string SplitRun::UnfinishedPath(std::uint64_t number) const {
    std::u16string path(options_.outputDirectory);
    path += u'/';
    path += UnfinishedSubFileName(BaseName(options_.inputPath), number);
    return path;
}

SplitRun::~SplitRun() { DiscardSubFile(); }

bool SplitRun::CreateSubFile(std::uint64_t number) {
    std::u16string path = SubFilePath(number);
    const std::filesystem::path finalPath = ToFsPath(path);
    // The sub-file replaces its name in one step at the end, which would replace a link rather
    // than write through it; still, a name that leads to the input or elsewhere is the user's
    // mistake or someone's plant, and is refused as before.
    switch (KindOfName(finalPath)) {
        case NameKind::SymbolicLink:
            if (IdentityOf(finalPath) == inputIdentity_)
                return Fail(u"The sub-file [" + path + u"] is the input file itself.");
            return Fail(u"The sub-file [" + path + u"] is a symbolic link, which is not written through.");
        case NameKind::Directory: return Fail(SystemError{EISDIR, "open"}, path);
        case NameKind::RegularFile:
            if (IdentityOf(finalPath) == inputIdentity_)
                return Fail(u"The sub-file [" + path + u"] is the input file itself.");
            break;
        case NameKind::Missing:
        case NameKind::Other: break;
    }
    std::u16string unfinished = UnfinishedPath(number);
    // A leftover of a run that was killed goes first: the file is always a fresh one.
    if (!DeleteFile(ToFsPath(unfinished)) && errno != ENOENT) return Fail(SystemError::Now("delete"), unfinished);
    if (!subFile_.Open(std::u16string_view(unfinished), File::Mode::CreateNew))
        return Fail(subFile_.LastError(), unfinished);
    openSubFile_ = std::move(path);
    openUnfinished_ = std::move(unfinished);
    // A full disk then shows before the sub-file's first byte, not half-way through it.
    if (options_.mode == SplitMode::SplitBySize &&
        !subFile_.ReserveWherePossible(SubFileBytes(options_, inputSize_, number)))
        return Fail(subFile_.LastError(), openUnfinished_);
    return true;
}

bool SplitRun::WritePiece(const std::uint8_t* data, std::size_t length) {
    writeStopwatch_.Start();
    const bool ok = subFile_.WriteAll(data, length);
    if (!ok) Fail(subFile_.LastError(), openUnfinished_);
    if (ok) results_.bytesWritten += length;
    writeStopwatch_.Stop();
    return ok;
}

bool SplitRun::CloseSubFile() {
    if (openUnfinished_.empty()) return true;  // a sub-file left out of the selection
    // A failed close can be a lost write (a full disk on a network file system).
    if (!subFile_.Close()) return Fail(subFile_.LastError(), openUnfinished_);
    if (!RenameFile(ToFsPath(openUnfinished_), ToFsPath(openSubFile_)))
        return Fail(SystemError::Now("rename"), openSubFile_);
    openSubFile_.clear();
    openUnfinished_.clear();
    ++results_.finishedSubFiles;
    return true;
}

void SplitRun::DiscardSubFile() {
    if (openUnfinished_.empty()) return;
    subFile_.Close();
    DeleteFile(ToFsPath(openUnfinished_));
    openUnfinished_.clear();
}

void SplitRun::CompleteSubFile(std::uint64_t number) {
    if (!plan_.IsWritten(number)) return;
    if (digests_ && options_.digestSubFiles) digests_->Finish(DigestStreams::Part, number);
    if (delivery_ == nullptr || !options_.delivery.Any()) return;
    // The channels come after the digest: it is there when they run.
    KeepFinishedDigests();
    const std::u16string path = SubFilePath(number);
    const std::u16string sha1 = SubFileDigestText(number);
    FinishedSubFile finished;
    finished.directory = options_.outputDirectory;
    finished.inputName = BaseName(options_.inputPath);
    finished.number = number;
    finished.path = path;
    finished.name = BaseName(path);
    const std::int64_t size = RegularFileSize(ToFsPath(path));
    finished.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    finished.sha1 = sha1;
    delivery_->Hand(finished);
}

std::u16string SplitRun::SubFileDigestText(std::uint64_t number) const {
    std::u16string text;
    if (plan_.Empty()) {
        for (auto it = results_.subFileDigests.rbegin(); it != results_.subFileDigests.rend(); ++it)
            if (it->number == number) {
                text = DigestText(it->digest);
                break;
            }
    } else if (const DigestTextField* field = plan_.DigestText(static_cast<std::uint32_t>(number - 1))) {
        text = field->Str();
    }
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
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
    const bool digests = options_.digestInput || options_.digestSubFiles;
    if (!CreateView(digests ? kWindowsInFlight : 1)) return false;
    if (plan_.IsWritten(1) && !CreateSubFile(1)) return false;

    StartDigestThread();
    StartProgress();

    // The text stays for the whole walk: the delivery shows its own beside it.
    Progress().Show(kSplittingText);
    bool open = false;  // bytes were assigned to sub-file `number` that it has not completed with
    bool done = false;
    while (readOffset_ < inputSize_ && !done) {
        if (!ReadNextWindow()) return false;
        readStopwatch_.Stop();
        const bool lastWindow = readOffset_ == inputSize_;

        // A window may hold any number of sub-file boundaries.
        std::size_t at = 0;
        while (at < windowSize_) {
            const std::size_t available = windowSize_ - at;
            const WindowPiece cut = NextWindowPiece(window_ + at, available, byLines, terminator, perSubFile, filled);
            const std::size_t piece = cut.length;
            const bool complete = cut.completes;
            const bool written = plan_.IsWritten(number);
            DigestPiece(window_ + at, piece, written);
            if (written && !WritePiece(window_ + at, piece)) return false;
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
        MarkWindowEnd();
        Progress().Step();
        ReportDetail(number);
    }
    if (open) {
        if (!CloseSubFile()) return false;
        CompleteSubFile(number);
    }
    window_ = nullptr;
    if (!InputKeptItsSize()) return false;
    if (digests_ && options_.digestInput) digests_->Finish(DigestStreams::Whole, 0);
    KeepFinishedDigests();
    digests_.reset();
    view_.Close();
    Progress().Clear();
    return true;
}

}  // namespace qtxfs
