#include "ui/app/merge_job_port.h"

#include "engine/merge/merge_job.h"
#include "engine/merge/merge_worker.h"
#include "engine/merge/recovery_files_beside.h"
#include "engine/recovery/recovery_repair.h"
#include "platform/file.h"
#include "platform/text_conversion.h"
#include "ui/app/outcome_boxes.h"
#include "ui/common/message_box.h"

namespace qtxfs::ui {

namespace {
QString FromWide(std::optional<std::u16string_view> text) {
    return text ? QString::fromUtf16(text->data(), static_cast<qsizetype>(text->size())) : QString();
}
std::u16string Wide(const QString& text) { return text.toStdU16String(); }
}  // namespace

std::size_t MergeJobPort::Count() const { return job_.EntryCount(); }
QString MergeJobPort::EntryPath(std::size_t index) const { return FromWide(job_.EntryPath(index)); }
QString MergeJobPort::EntrySizeText(std::size_t index) const { return FromWide(job_.EntrySizeText(index)); }
void MergeJobPort::AddFile(const QString& path) { job_.AddFile(path.toStdU16String()); }
void MergeJobPort::RemoveFile(const QString& path) { job_.RemoveFile(path.toStdU16String()); }
void MergeJobPort::MoveEntry(std::size_t from, std::size_t to) { job_.MoveEntry(from, to); }
void MergeJobPort::RemoveDeletedFiles() { job_.RemoveDeletedEntries(); }
void MergeJobPort::SetOutputPath(const QString& path) { job_.SetOutputPath(path.toStdU16String()); }
QString MergeJobPort::OutputPath() const { return FromWide(job_.OutputPath()); }
void MergeJobPort::SetDigestSubFiles(bool on) { job_.SetSubFileDigests(on); }
void MergeJobPort::SetDigestOutput(bool on) { job_.SetOutputDigest(on); }
void MergeJobPort::SetDeleteSubFiles(bool on) { job_.SetDeleteSubFiles(on); }

bool MergeJobPort::SetVerifyDigestFile(const QString& path, QString& errorText) {
    DigestFileContents contents;
    std::u16string error;
    if (!ReadDigestFile(ToFsPath(path.toStdU16String()), contents, error)) {
        job_.ClearExpectedDigests();
        errorText = QString::fromStdU16String(error);
        return false;
    }
    job_.SetExpectedDigests(std::move(contents));
    return true;
}

void MergeJobPort::ClearVerifyDigestFile() { job_.ClearExpectedDigests(); }

namespace {

enum class RepairOffer {
    None,      // nothing to offer: no broken sub-file, or no recovery files beside it
    Declined,  // cancelled, or the repair failed (its box shown)
    Repaired,  // the set is whole again
};

// A merge stopped by a missing or damaged sub-file, with the split's recovery files beside the
// sub-files, is offered a repair.
RepairOffer OfferRepair(MergeJob& job, WorkerLink& link) {
    const std::u16string broken(job.LastBrokenPart());
    if (broken.empty()) return RepairOffer::None;
    std::filesystem::path par2File = RecoveryFileOfPart(ToFsPath(broken));
    if (par2File.empty() && job.EntryCount() > 0) par2File = RecoveryFileOfPart(ToFsPath(*job.EntryPath(0)));
    if (par2File.empty()) return RepairOffer::None;
    const std::u16string par2Text = FromUtf8(par2File.string());
    const bool missing = !std::filesystem::exists(ToFsPath(broken));
    const BoxAnswer answer = link.ShowBox(
        Wide(BoxCaption(BoxIcon::Question)),
        u"The sub-file [" + broken + (missing ? u"] is missing." : u"] is damaged.") + u"\n\nThe recovery files [" +
            par2Text + u"] lie beside the sub-files. Repair the sub-files with them first, then merge?",
        BoxIcon::Question, BoxButtons::RepairFirstCancel);
    if (answer != BoxAnswer::RepairFirst) return RepairOffer::Declined;
    link.RestartElapsedTimer();
    link.Show(u"Repairing the sub-files ...");
    RepairReport report;
    std::u16string errorText;
    if (RepairRecoverySet(par2File, &link.Control(), &link, report, errorText)) return RepairOffer::Repaired;
    link.StopElapsedTimer();
    if (link.Control().IsCancelled()) return RepairOffer::Declined;
    link.ShowBox(Wide(BoxCaption(BoxIcon::Error)), u"Failed to repair the sub-files.\n\n" + errorText, BoxIcon::Error);
    return RepairOffer::Declined;
}

}  // namespace

void MergeJobPort::RunWorker(WorkerLink& link) {
    const auto stopClock = [&link] { link.StopElapsedTimer(); };
    MergeOutcome outcome = RunMergeWorker(job_, link, link.Control(), stopClock);
    if (outcome.kind == OutcomeKind::Failed) {
        switch (OfferRepair(job_, link)) {
            case RepairOffer::None: break;
            case RepairOffer::Declined: return;
            case RepairOffer::Repaired: outcome = RunMergeWorker(job_, link, link.Control(), stopClock); break;
        }
    }
    ShowMergeOutcome(link, outcome, job_.Verifying());
}

void MergeJobPort::Reset() { job_.Reset(); }

}  // namespace qtxfs::ui
