#include "ui/app/split_job_port.h"

#include "engine/split_job.h"
#include "engine/split_worker.h"

namespace qtxfs::ui {

namespace {
std::u16string Wide(const QString& text) { return text.toStdU16String(); }
QString FromWide(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

void SplitJobPort::SetInputFile(const QString& path) { job_.SetInputFile(Wide(path)); }
void SplitJobPort::SetOutputDirectory(const QString& path) { job_.SetOutputDirectory(Wide(path)); }
QString SplitJobPort::OutputDirectory() const { return FromWide(job_.OutputDirectory()); }
void SplitJobPort::SetInputDigestText(const QString& text) { job_.SetInputDigestText(Wide(text)); }
std::uint64_t SplitJobPort::GetInputSize() const { return job_.GetInputSize(); }
void SplitJobPort::SetMode(SplitPortMode mode) { job_.SetMode(static_cast<SplitMode>(mode)); }
SplitPortMode SplitJobPort::GetMode() const { return static_cast<SplitPortMode>(job_.GetMode()); }
void SplitJobPort::SetSubFileSize(std::uint64_t size) { job_.SetSubFileSize(size); }
void SplitJobPort::SetLineTerminator(std::uint32_t terminator) { job_.SetLineTerminator(terminator); }
void SplitJobPort::SetHashInput(bool on) { job_.SetHashInput(on); }
void SplitJobPort::SetHashSubFiles(bool on) { job_.SetHashSubFiles(on); }
void SplitJobPort::SetCompression(bool on, std::uint32_t format, std::uint32_t level, const QString& directory) {
    job_.SetCompression(on, format, level, Wide(directory));
}
void SplitJobPort::SetEmailSubFiles(bool on) { job_.SetEmailSubFiles(on); }
void SplitJobPort::SetFtpSubFiles(bool on) { job_.SetFtpSubFiles(on); }
void SplitJobPort::UseSettings() { job_.SetSettings(settings_); }
std::uint64_t SplitJobPort::GetLineCount() const { return job_.GetLineCount(); }
void SplitJobPort::ClearLineCount() { job_.ClearLineCount(); }
QString SplitJobPort::LineCountText() { return FromWide(job_.LineCountText()); }
std::uint64_t SplitJobPort::GetViewSize() const { return job_.GetViewSize(); }
QString SplitJobPort::GetMessage() const { return FromWide(job_.GetMessage()); }
void SplitJobPort::ClearJob() { job_.ClearJob(); }
void SplitJobPort::ClearPlan() { job_.ClearPlan(); }

bool SplitJobPort::BuildPlan() {
    job_.SetMessage(u"");
    job_.BuildPlan();
    return job_.GetMessage().empty();  // the plan only leaves a message when it stopped short
}

std::size_t SplitJobPort::PlanCount() const { return job_.PlanCount(); }

QString SplitJobPort::EntryName(std::size_t index) const {
    const PathText* name = job_.EntryName(static_cast<std::uint32_t>(index));
    return name ? FromWide(name->View()) : QString();
}

bool SplitJobPort::IsEntrySelected(std::size_t index) const {
    return job_.IsEntrySelected(static_cast<std::uint32_t>(index));
}

void SplitJobPort::SetEntrySelected(std::size_t index, bool selected) {
    job_.SetEntrySelected(static_cast<std::uint32_t>(index), selected);
}

void SplitJobPort::RunWorker(WorkerLink& link) {
    RunSplitWorker(job_, link, link, link.Control(), [&link] { link.StopElapsedTimer(); });
}

void SplitJobPort::ResetAfterRun() { job_.ResetAfterRun(); }

}  // namespace qtxfs::ui
