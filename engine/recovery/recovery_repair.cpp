#include "engine/recovery/recovery_repair.h"

#include "engine/progress_target.h"
#include "engine/recovery/file_check.h"
#include "engine/recovery/job_threads.h"
#include "engine/recovery/recovery_set.h"
#include "engine/recovery/set_rebuild.h"
#include "platform/run_control.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

// Progress of the check goes in steps of this many bytes (the target counts in 32 bits).
constexpr std::uint64_t kStepBytes = std::uint64_t{1} << 20;
// Both cores hash: each thread takes the next file.
constexpr unsigned kHashThreads = 2;

struct CheckedSet {
    RecoverySet set;
    std::vector<MemberCheck> checks;
    std::vector<std::filesystem::path> foundAs;
};

bool Cancelled(RunControl* control) { return control && control->IsCancelled(); }

bool CheckSet(const std::filesystem::path& par2File, RunControl* control, ProgressTarget* progress, CheckedSet& checked,
              RepairReport& report, std::u16string& errorText) {
    report = {};
    if (progress) progress->Show(u"Reading the recovery files");
    if (!LoadRecoverySet(par2File, control, checked.set, errorText)) return false;
    const RecoverySet& set = checked.set;
    report.directory = set.directory;

    std::uint64_t totalBytes = 0;
    for (const SetMember& member : set.files) totalBytes += member.description.length;
    if (progress) {
        progress->Show(u"Checking the files of the recovery set");
        progress->Start(static_cast<std::uint32_t>(std::min<std::uint64_t>(totalBytes / kStepBytes + 1, UINT32_MAX)));
    }
    checked.checks.assign(set.files.size(), {});
    std::uint64_t bytesDone = 0, stepsShown = 0;
    const bool finished = RunJobs(
        set.files.size(), kHashThreads,
        [&](std::size_t i, JobTicker& ticker) {
            return CheckMember(set.files[i], set.sliceSize, control, ticker, checked.checks[i]);
        },
        [&](std::uint64_t bytes) {
            bytesDone += bytes;
            if (!progress) return;
            for (; stepsShown < bytesDone / kStepBytes; ++stepsShown) progress->Step();
            progress->Detail({bytesDone, totalBytes, 0, 0});
        });
    if (!finished || Cancelled(control)) {
        errorText = u"Cancelled.";
        return false;
    }

    // A missing file may be in the folder under another name.
    std::vector<std::filesystem::path> names;
    for (const SetMember& member : set.files) names.push_back(member.path);
    checked.foundAs.assign(set.files.size(), {});
    for (std::size_t i = 0; i < set.files.size(); ++i)
        if (!checked.checks[i].present && set.files[i].description.length > 0)
            checked.foundAs[i] = FindRenamed(set.files[i], set.directory, names, control);
    if (Cancelled(control)) {
        errorText = u"Cancelled.";
        return false;
    }

    for (std::size_t i = 0; i < set.files.size(); ++i) {
        const SetMember& member = set.files[i];
        const MemberCheck& check = checked.checks[i];
        SetFileReport file;
        file.name = member.description.name;
        file.length = member.description.length;
        file.blocks = member.sliceCount;
        file.state =
            check.whole ? SetFileState::Complete : (check.present ? SetFileState::Damaged : SetFileState::Missing);
        file.foundAs = checked.foundAs[i];
        file.goodBlocks = file.foundAs.empty() ? check.goodCount : member.sliceCount;
        report.blocksMissing += file.blocks - file.goodBlocks;
        report.files.push_back(std::move(file));
    }
    report.recoveryBlocks = static_cast<std::uint32_t>(set.recovery.size());
    if (progress) progress->Clear();
    return true;
}

}  // namespace

bool CheckRecoverySet(const std::filesystem::path& par2File, RunControl* control, ProgressTarget* progress,
                      RepairReport& report, std::u16string& errorText) {
    CheckedSet checked;
    return CheckSet(par2File, control, progress, checked, report, errorText);
}

bool RepairRecoverySet(const std::filesystem::path& par2File, RunControl* control, ProgressTarget* progress,
                       RepairReport& report, std::u16string& errorText) {
    return RepairRecoverySetWithin(par2File, std::uint64_t{512} << 20, control, progress, report, errorText);
}

bool RepairRecoverySetWithin(const std::filesystem::path& par2File, std::uint64_t memoryLimit, RunControl* control,
                             ProgressTarget* progress, RepairReport& report, std::u16string& errorText) {
    CheckedSet checked;
    if (!CheckSet(par2File, control, progress, checked, report, errorText)) return false;
    if (report.Whole()) return true;
    if (!report.Repairable()) {
        errorText = u"Not enough recovery data to repair: " + Ascii(std::to_string(report.blocksMissing)) +
                    (report.blocksMissing == 1 ? u" block is" : u" blocks are") + u" missing or damaged, and " +
                    Ascii(std::to_string(report.recoveryBlocks)) +
                    (report.recoveryBlocks == 1 ? u" recovery block is" : u" recovery blocks are") + u" available.";
        return false;
    }
    const RebuildInput input{checked.set, checked.checks, checked.foundAs, memoryLimit};
    return RebuildSet(input, control, progress, report, errorText);
}

}  // namespace qtxfs
