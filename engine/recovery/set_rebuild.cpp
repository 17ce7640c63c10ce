#include "engine/recovery/set_rebuild.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "engine/progress_target.h"
#include "engine/recovery/block_combiner.h"
#include "engine/recovery/gf16.h"
#include "engine/recovery/gf16_matrix.h"
#include "engine/recovery/mapped_buffer.h"
#include "engine/recovery/md5.h"
#include "engine/temporary_file.h"
#include "platform/file.h"
#include "platform/run_control.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

// Large sequential reads of the intact files.
constexpr std::size_t kReadBytes = std::size_t{8} << 20;
constexpr unsigned kCombineThreads = 2;
// NAME.bad, else NAME.bad.1 and on: a damaged original is never written over.
constexpr int kBadNameAttempts = 1000;

using Buffer = std::unique_ptr<MappedBuffer>;

Buffer Allocate(std::uint64_t bytes) {
    auto buffer = std::make_unique<MappedBuffer>();
    if (bytes > SIZE_MAX || !buffer->Allocate(static_cast<std::size_t>(bytes))) return nullptr;
    return buffer;
}

std::u16string Shown(const std::filesystem::path& path) { return FromUtf8(path.string()); }

bool AllZero(const std::uint8_t* data, std::uint64_t bytes) {
    // A run at a time, OR-ed together without a branch (which the compiler vectorises), so
    // data is seen to be data after its first run.
    constexpr std::uint64_t kRun = 4096;
    std::uint64_t at = 0;
    for (; at + kRun <= bytes; at += kRun) {
        std::uint64_t any = 0;
        for (std::uint64_t i = 0; i < kRun; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + at + i, 8);
            any |= word;
        }
        if (any != 0) return false;
    }
    for (; at < bytes; ++at)
        if (data[at] != 0) return false;
    return true;
}

class Rebuild {
public:
    Rebuild(const RebuildInput& input, RunControl* control, ProgressTarget* progress, RepairReport& report,
            std::u16string& errorText)
        : in_(input), set_(input.set), control_(control), progress_(progress), report_(report), error_(errorText) {}

    bool Run() {
        Plan();
        if (!Solve() || !CreateTemporaries()) return false;
        if (progress_) {
            progress_->Show(u"Rebuilding the missing and damaged files");
            unitsTotal_ = ProgressUnits();
            progress_->Start(static_cast<std::uint32_t>(std::min<std::uint64_t>(unitsTotal_, UINT32_MAX)));
        }
        if (!ComputeMissing() || !CompleteAndCheck()) return false;
        if (control_ && !control_->Checkpoint()) return Cancel();
        // From here on nothing is cancelled: the set's files change together.
        return PutInPlace();
    }

private:
    struct Missing {
        std::uint32_t member;
        std::uint32_t slice;
    };

    std::uint64_t SliceBytes(const SetMember& member, std::uint32_t slice) const {
        return std::min<std::uint64_t>(set_.sliceSize,
                                       member.description.length - std::uint64_t{slice} * set_.sliceSize);
    }
    bool Good(std::size_t member, std::uint32_t slice) const {
        return !in_.foundAs[member].empty() || in_.checks[member].goodSlices[slice] != 0;
    }
    // Where member's intact slices are read from, if anywhere.
    std::filesystem::path Source(std::size_t member) const {
        if (!in_.foundAs[member].empty()) return in_.foundAs[member];
        return in_.checks[member].present ? set_.files[member].path : std::filesystem::path();
    }

    void Plan() {
        for (std::size_t i = 0; i < set_.files.size(); ++i) {
            if (in_.checks[i].whole) continue;
            if (!in_.foundAs[i].empty()) {
                renamed_.push_back(i);
                continue;
            }
            rebuilt_.push_back(i);
            for (std::uint32_t s = 0; s < set_.files[i].sliceCount; ++s)
                if (!Good(i, s)) missing_.push_back({static_cast<std::uint32_t>(i), s});
        }
    }

    bool Solve() {
        if (missing_.empty()) return true;
        std::vector<std::uint16_t> constants;
        for (const Missing& m : missing_)
            constants.push_back(gf16::InputSliceConstant(set_.files[m.member].firstSlice + m.slice));
        std::vector<std::uint32_t> exponents;
        for (const auto& r : set_.recovery) {
            exponents.push_back(r.exponent);
            recoveryAt_.emplace(r.exponent, &r);
        }
        switch (solver_.Solve(constants, exponents, control_)) {
            case RepairSolver::Result::Solved: return true;
            case RepairSolver::Result::Cancelled: return Cancel();
            case RepairSolver::Result::NoMemory: return NoMemory();
            case RepairSolver::Result::TooFewIndependent:
                error_ = u"The recovery blocks at hand cannot rebuild the " + Ascii(std::to_string(missing_.size())) +
                         u" missing blocks: too few of them are independent of each other.";
                return false;
        }
        return false;
    }

    bool CreateTemporaries() {
        for (std::size_t i : rebuilt_) {
            const std::filesystem::path& path = set_.files[i].path;
            std::error_code ignored;
            std::filesystem::create_directories(path.parent_path(), ignored);
            auto temporary = std::make_unique<TemporaryFile>();
            if (!temporary->Create(path)) {
                error_ = FileErrorText(SystemError::Now("create"), Shown(path));
                return false;
            }
            temporaries_.push_back(std::move(temporary));
        }
        return true;
    }

    std::uint32_t SlicesPerPass() const {
        const std::uint64_t fit = std::max<std::uint64_t>(1, in_.memoryLimit / set_.sliceSize);
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(fit, missing_.size()));
    }

    std::uint64_t ProgressUnits() const {
        std::uint64_t intact = 0, written = 0;
        for (std::size_t i = 0; i < set_.files.size(); ++i)
            if (!Source(i).empty())
                for (std::uint32_t s = 0; s < set_.files[i].sliceCount; ++s) intact += Good(i, s) ? 1 : 0;
        for (std::size_t i : rebuilt_) written += set_.files[i].sliceCount;
        if (missing_.empty()) return written + 1;
        const std::uint64_t passes = (missing_.size() + SlicesPerPass() - 1) / SlicesPerPass();
        return passes * (intact + missing_.size()) + written + 1;
    }

    // One slice read or written; the detail counts them in bytes, as a slice is what each unit moves.
    void Step() {
        if (!progress_) return;
        progress_->Step();
        ++unitsDone_;
        progress_->Detail({unitsDone_ * set_.sliceSize, unitsTotal_ * set_.sliceSize, 0, 0});
    }

    // The missing slices, one range of them per pass: each pass reads every intact slice and the
    // chosen recovery slices once, and writes its results into the temporary files.
    bool ComputeMissing() {
        if (missing_.empty()) return true;
        const std::uint64_t sliceSize = set_.sliceSize;
        const std::uint64_t chunk = std::max<std::uint64_t>(kReadBytes / sliceSize, 1) * sliceSize;
        Buffer buffer = Allocate(chunk);
        if (!buffer) return NoMemory();
        const std::uint32_t perPass = SlicesPerPass();
        for (std::uint32_t first = 0; first < missing_.size(); first += perPass) {
            const std::uint32_t count =
                std::min<std::uint32_t>(perPass, static_cast<std::uint32_t>(missing_.size()) - first);
            BlockCombiner combiner;
            std::u16string combinerError;
            if (!combiner.Start(count, sliceSize, kCombineThreads, combinerError)) {
                error_ = combinerError;
                return false;
            }
            for (std::size_t i = 0; i < set_.files.size(); ++i)
                if (!AddIntactSlices(i, combiner, first, buffer->Data(), chunk)) return false;
            for (std::uint32_t r = 0; r < solver_.Chosen().size(); ++r) {
                if (control_ && !control_->Checkpoint()) return Cancel();
                if (!ReadRecovery(solver_.Chosen()[r], buffer->Data())) return false;
                combiner.Add(buffer->Data(), static_cast<std::size_t>(sliceSize), solver_.RecoveryFactors(r) + first);
                Step();
            }
            if (!combiner.Finish(control_)) return Cancel();
            for (std::uint32_t j = 0; j < count; ++j) {
                const Missing& m = missing_[first + j];
                const SetMember& member = set_.files[m.member];
                TemporaryFile& temporary = *temporaries_[TemporaryIndex(m.member)];
                if (!temporary.Handle().WriteAllAt(combiner.Output(j),
                                                   static_cast<std::size_t>(SliceBytes(member, m.slice)),
                                                   std::uint64_t{m.slice} * sliceSize)) {
                    error_ = FileErrorText(temporary.Handle().LastError(), Shown(temporary.Path()));
                    return false;
                }
            }
        }
        return true;
    }

    std::size_t TemporaryIndex(std::size_t member) const {
        return static_cast<std::size_t>(std::find(rebuilt_.begin(), rebuilt_.end(), member) - rebuilt_.begin());
    }

    // Feeds member's intact slices to the combiner, read in runs of neighbours.
    bool AddIntactSlices(std::size_t i, BlockCombiner& combiner, std::uint32_t firstOutput, std::uint8_t* buffer,
                         std::uint64_t chunk) {
        const std::filesystem::path source = Source(i);
        if (source.empty()) return true;
        const SetMember& member = set_.files[i];
        File file;
        bool opened = false;
        const std::uint64_t sliceSize = set_.sliceSize;
        const std::uint32_t perRead = static_cast<std::uint32_t>(chunk / sliceSize);
        for (std::uint32_t s = 0; s < member.sliceCount;) {
            if (!Good(i, s)) {
                ++s;
                continue;
            }
            std::uint32_t end = s + 1;
            while (end < member.sliceCount && end - s < perRead && Good(i, end)) ++end;
            if (control_ && !control_->Checkpoint()) return Cancel();
            if (!opened) {
                if (!file.Open(source, File::Mode::Read)) return ReadFailed(file, source);
                file.AdviseSequential();
                opened = true;
            }
            const std::uint64_t offset = std::uint64_t{s} * sliceSize;
            const std::uint64_t bytes =
                std::min(std::uint64_t{end - s} * sliceSize, member.description.length - offset);
            if (!ReadAll(file, source, buffer, bytes, offset)) return false;
            for (std::uint32_t k = s; k < end; ++k) {
                const std::uint16_t* factors = solver_.InputFactors(gf16::InputSliceConstant(member.firstSlice + k));
                combiner.Add(buffer + std::uint64_t{k - s} * sliceSize, static_cast<std::size_t>(SliceBytes(member, k)),
                             factors + firstOutput);
                Step();
            }
            s = end;
        }
        return true;
    }

    bool ReadRecovery(std::uint32_t exponent, std::uint8_t* buffer) {
        const par2::RecoverySliceAt& at = *recoveryAt_.at(exponent);
        File file;
        if (!file.Open(at.file, File::Mode::Read)) return ReadFailed(file, at.file);
        return ReadAll(file, at.file, buffer, set_.sliceSize, at.dataOffset);
    }

    bool ReadAll(File& file, const std::filesystem::path& path, std::uint8_t* into, std::uint64_t bytes,
                 std::uint64_t offset) {
        const std::int64_t got = file.ReadAt(into, static_cast<std::size_t>(bytes), offset);
        if (got < 0) return ReadFailed(file, path);
        if (static_cast<std::uint64_t>(got) != bytes) {
            error_ = Shown(path) + u" changed during the repair: it is shorter than when it was checked.";
            return false;
        }
        return true;
    }

    // Copies the intact slices of each rebuilt file beside the computed ones and checks the
    // whole against the MD5 the set records, reading the file in order once.
    bool CompleteAndCheck() {
        Buffer buffer = Allocate(kReadBytes);
        if (!buffer) return NoMemory();
        for (std::size_t t = 0; t < rebuilt_.size(); ++t) {
            const std::size_t i = rebuilt_[t];
            const SetMember& member = set_.files[i];
            TemporaryFile& temporary = *temporaries_[t];
            const std::filesystem::path source = Source(i);
            bool anyGood = false;
            for (std::uint32_t s = 0; s < member.sliceCount && !anyGood; ++s) anyGood = Good(i, s);
            // Opened only when something is taken from it: what stands under the name may not be
            // a readable file at all.
            File original;
            if (anyGood && !original.Open(source, File::Mode::Read)) return ReadFailed(original, source);
            Md5Stream md5;
            for (std::uint32_t s = 0; s < member.sliceCount; ++s) {
                if (control_ && !control_->Checkpoint()) return Cancel();
                const bool good = Good(i, s);
                const std::uint64_t start = std::uint64_t{s} * set_.sliceSize;
                const std::uint64_t end = start + SliceBytes(member, s);
                for (std::uint64_t at = start; at < end;) {
                    const std::uint64_t piece = std::min<std::uint64_t>(kReadBytes, end - at);
                    if (good) {
                        if (!ReadAll(original, source, buffer->Data(), piece, at)) return false;
                        // Zeros are left to the length set at the end: a sparse original stays
                        // sparse, and costs no writing.
                        if (!AllZero(buffer->Data(), piece) &&
                            !temporary.Handle().WriteAllAt(buffer->Data(), static_cast<std::size_t>(piece), at)) {
                            error_ = FileErrorText(temporary.Handle().LastError(), Shown(temporary.Path()));
                            return false;
                        }
                    } else if (!ReadAll(temporary.Handle(), temporary.Path(), buffer->Data(), piece, at)) {
                        return false;
                    }
                    md5.Add(buffer->Data(), static_cast<std::size_t>(piece));
                    at += piece;
                }
                Step();
            }
            if (!temporary.Handle().Truncate(member.description.length)) {
                error_ = FileErrorText(temporary.Handle().LastError(), Shown(temporary.Path()));
                return false;
            }
            if (md5.Finish() != member.description.md5) {
                error_ = u"The rebuilt " + FromUtf8(member.description.name) +
                         u" does not match the MD5 the recovery set records: a file changed during the repair, or "
                         u"the recovery data is wrong. Nothing was changed.";
                return false;
            }
        }
        return true;
    }

    std::filesystem::path FreeBadName(const std::filesystem::path& path) const {
        std::filesystem::path candidate = path;
        candidate += ".bad";
        for (int n = 1; n <= kBadNameAttempts && KindOfName(candidate) != NameKind::Missing; ++n) {
            candidate = path;
            candidate += ".bad." + std::to_string(n);
        }
        return candidate;
    }

    bool PutInPlace() {
        for (std::size_t t = 0; t < rebuilt_.size(); ++t) {
            const std::size_t i = rebuilt_[t];
            const std::filesystem::path& path = set_.files[i].path;
            std::filesystem::path bad;
            if (in_.checks[i].present) {
                bad = FreeBadName(path);
                if (!RenameFile(path, bad)) {
                    error_ = FileErrorText(SystemError::Now("rename"), Shown(path));
                    return false;
                }
            }
            if (!temporaries_[t]->Commit(false)) {
                error_ = FileErrorText(SystemError::Now("rename"), Shown(path));
                if (!bad.empty()) RenameFile(bad, path);
                return false;
            }
            if (!bad.empty()) report_.keptAsBad.push_back(bad);
            report_.files[i].repaired = true;
        }
        // Files found under other names go back under their own; a file found for two names (the
        // same content twice) is moved to the first and copied to the second.
        std::map<std::filesystem::path, std::filesystem::path> movedTo;
        for (std::size_t i : renamed_) {
            const std::filesystem::path& path = set_.files[i].path;
            const std::filesystem::path& found = in_.foundAs[i];
            std::error_code ignored;
            std::filesystem::create_directories(path.parent_path(), ignored);
            const auto earlier = movedTo.find(found);
            if (earlier == movedTo.end()) {
                if (!RenameFile(found, path)) {
                    error_ = FileErrorText(SystemError::Now("rename"), Shown(found));
                    return false;
                }
                movedTo.emplace(found, path);
            } else if (!CopyFile(earlier->second, path)) {
                return false;
            }
            report_.files[i].repaired = true;
        }
        return true;
    }

    bool CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
        File source;
        if (!source.Open(from, File::Mode::Read)) return ReadFailed(source, from);
        TemporaryFile target;
        if (!target.Create(to)) {
            error_ = FileErrorText(SystemError::Now("create"), Shown(to));
            return false;
        }
        Buffer buffer = Allocate(kReadBytes);
        if (!buffer) return NoMemory();
        for (std::uint64_t at = 0;;) {
            const std::int64_t got = source.ReadAt(buffer->Data(), kReadBytes, at);
            if (got < 0) return ReadFailed(source, from);
            if (got == 0) break;
            if (!target.Handle().WriteAll(buffer->Data(), static_cast<std::size_t>(got))) {
                error_ = FileErrorText(target.Handle().LastError(), Shown(target.Path()));
                return false;
            }
            at += static_cast<std::uint64_t>(got);
        }
        if (!target.Commit(false)) {
            error_ = FileErrorText(SystemError::Now("rename"), Shown(to));
            return false;
        }
        return true;
    }

    bool ReadFailed(const File& file, const std::filesystem::path& path) {
        error_ = FileErrorText(file.LastError(), Shown(path));
        return false;
    }
    bool Cancel() {
        error_ = u"Cancelled.";
        return false;
    }
    bool NoMemory() {
        error_ = u"Not enough memory for the repair.";
        return false;
    }

    const RebuildInput& in_;
    const RecoverySet& set_;
    RunControl* control_;
    ProgressTarget* progress_;
    RepairReport& report_;
    std::u16string& error_;
    std::uint64_t unitsTotal_ = 0;
    std::uint64_t unitsDone_ = 0;

    std::vector<std::size_t> rebuilt_;  // members written anew
    std::vector<std::size_t> renamed_;  // members found whole under another name
    std::vector<Missing> missing_;      // their slices to compute, in the set's order
    std::map<std::uint32_t, const par2::RecoverySliceAt*> recoveryAt_;
    RepairSolver solver_;
    std::vector<std::unique_ptr<TemporaryFile>> temporaries_;  // one per rebuilt member
};

}  // namespace

bool RebuildSet(const RebuildInput& input, RunControl* control, ProgressTarget* progress, RepairReport& report,
                std::u16string& errorText) {
    Rebuild rebuild(input, control, progress, report, errorText);
    const bool done = rebuild.Run();
    if (progress) progress->Clear();
    return done;
}

}  // namespace qtxfs
