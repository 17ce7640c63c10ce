#include "ui/app/merge_job_port.h"

#include "engine/merge/merge_job.h"
#include "engine/merge/merge_worker.h"
#include "platform/file.h"
#include "ui/app/outcome_boxes.h"

namespace qtxfs::ui {

namespace {
QString FromWide(std::optional<std::u16string_view> text) {
    return text ? QString::fromUtf16(text->data(), static_cast<qsizetype>(text->size())) : QString();
}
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

void MergeJobPort::RunWorker(WorkerLink& link) {
    ShowMergeOutcome(link, RunMergeWorker(job_, link, link.Control(), [&link] { link.StopElapsedTimer(); }));
}

void MergeJobPort::Reset() { job_.Reset(); }

}  // namespace qtxfs::ui
