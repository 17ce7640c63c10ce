/*
 * Carries the split page's calls to the SplitJob, converting requests to SplitOptions and texts
 * between QString and UTF-16. The job keeps the state between calls: the input, the plan with its
 * selected entries, the line count and the last error. RunWorker runs the split or the line count,
 * shows the outcome through the WorkerLink and, if the user asks, goes on to rounds of sending
 * again. Those rounds start from the digest file of the finished run, so they depend on the job
 * still describing that run.
 */
#include "ui/app/split_job_port.h"

#include "delivery/deliver_set.h"
#include "engine/split/split_digest_file.h"
#include "engine/split/split_job.h"
#include "engine/split/split_worker.h"
#include "engine/split/stale_sub_files.h"
#include "engine/split/sub_file_plan.h"
#include "platform/file.h"
#include "ui/app/outcome_boxes.h"

namespace qtxfs::ui {

namespace {
std::u16string Wide(const QString& text) { return text.toStdU16String(); }
QString FromWide(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

SplitOptions ToSplitOptions(const SplitRequest& request) {
    SplitOptions options;
    options.inputPath = Wide(request.inputPath);
    options.outputDirectory = Wide(request.outputDirectory);
    // The page's mode and the engine's are separate enums joined by number, so both have to list
    // their modes with the same values.
    options.mode = static_cast<SplitMode>(request.mode);
    options.subFileSize = request.subFileSize;
    options.lineTerminator = request.lineTerminator;
    options.digestInput = request.digestInput;
    options.digestSubFiles = request.digestSubFiles;
    options.writeDigestFile = request.writeDigestFile;
    DeliveryChoices& delivery = options.delivery;
    delivery.compress = request.compress;
    // With compression off, the format, level and working directory keep the defaults of
    // DeliveryChoices, and whatever the page still shows in those fields is not passed on.
    if (request.compress) {
        delivery.format = request.compressionFormat;
        delivery.level = static_cast<int>(request.compressionLevel);
        delivery.workingDirectory = Wide(request.compressionDirectory);
    }
    delivery.email = request.email;
    delivery.ftp = request.ftp;
    options.replaceStale = request.replaceStale;
    options.recovery.percent = request.recoveryPercent;
    return options;
}

// The size is asked for after the input is set, so the answer belongs to the new path.
std::uint64_t SplitJobPort::SelectInput(const QString& path) {
    job_.SetInputFile(Wide(path));
    return job_.GetInputSize();
}

std::uint64_t SplitJobPort::GetViewSize() const { return job_.GetViewSize(); }
bool SplitJobPort::BuildPlan(const SplitRequest& request) { return job_.BuildPlan(ToSplitOptions(request)); }
void SplitJobPort::ClearPlan() { job_.ClearPlan(); }
std::size_t SplitJobPort::PlanCount() const { return job_.PlanCount(); }

QString SplitJobPort::EntryName(std::size_t index) const {
    // The job answers a null pointer when it has no name to give, and the page then gets an empty
    // string. The index is narrowed to 32 bits, as in the two selection methods.
    const PathText* name = job_.EntryName(static_cast<std::uint32_t>(index));
    return name ? FromWide(name->View()) : QString();
}

bool SplitJobPort::IsEntrySelected(std::size_t index) const {
    return job_.IsEntrySelected(static_cast<std::uint32_t>(index));
}

void SplitJobPort::SetEntrySelected(std::size_t index, bool selected) {
    job_.SetEntrySelected(static_cast<std::uint32_t>(index), selected);
}

// An empty list means either that nothing stale was found or that the search failed; the page
// cannot tell the two apart from this answer.
QStringList SplitJobPort::StaleSubFiles(const SplitRequest& request) {
    std::vector<std::u16string> names;
    QStringList stale;
    if (!job_.FindStaleSubFiles(ToSplitOptions(request), names)) return stale;
    for (const std::u16string& name : names) stale.append(FromWide(name));
    return stale;
}

// Lists the numbered files in the output directory that go with the input's base name, without
// consulting the plan. A failed listing also gives an empty list, and its error is dropped.
QStringList SplitJobPort::ExistingSubFiles(const SplitRequest& request) {
    std::vector<NumberedFile> files;
    SystemError error;
    QStringList names;
    const std::u16string input = request.inputPath.toStdU16String();
    if (!ListNumberedFiles(request.outputDirectory.toStdU16String(), BaseName(input), files, error)) return names;
    for (const NumberedFile& file : files) names.append(FromWide(file.name));
    return names;
}

void SplitJobPort::RunWorker(const SplitRequest& request, WorkerLink& link) {
    const SplitOptions options = ToSplitOptions(request);
    // The last argument lets the worker stop the elapsed timer itself, which is why a later round
    // of sending has to restart it.
    SplitOutcome outcome = RunSplitWorker(job_, options, link, link.Control(), [&link] { link.StopElapsedTimer(); });
    const bool counting = options.mode == SplitMode::CountLines;
    // A line count has no sub-file to report. After a failed split the error gains a paragraph
    // such as "NAME was not finished; 3 sub-files finished.", and with a count of 1 it ends in "1
    // sub-file finished."
    if (!counting && outcome.kind == OutcomeKind::Failed && !job_.IncompleteSubFile().empty()) {
        const std::uint64_t finished = job_.FinishedSubFiles();
        outcome.errorText += u"\n\n" + std::u16string(job_.IncompleteSubFile()) + u" was not finished; " +
                             QString::number(finished).toStdU16String() +
                             (finished == 1 ? u" sub-file" : u" sub-files") + u" finished.";
    }
    // An empty input counts as a success with nothing written, so it gets this box instead of the
    // usual outcome and returns before sending again can be offered.
    if (!counting && outcome.kind == OutcomeKind::Succeeded && job_.EmptyInput()) {
        link.ShowBox(u"Information", u"The input file is empty: no sub-file was written.", BoxIcon::Information);
        return;
    }
    // Sending again works from the digest file, which lists the set and what each file held.
    const bool canSendAgain = delivery_ != nullptr && outcome.kind == OutcomeKind::Succeeded &&
                              options.WritesDigestFile() && PathExists(ToFsPath(SplitDigestFilePath(job_)));
    // SendAgainWhatFailed dereferences delivery_, so canSendAgain has to keep its null test, and
    // the choice must not be offered without it.
    if (ShowSplitOutcome(link, outcome, counting, canSendAgain) == OutcomeChoice::SendAgain)
        SendAgainWhatFailed(options, link);
}

// Needs a delivery that is not null and a digest file on disk. The request is built once, so every
// round reads the same digest file and uses the channels chosen for the split.
void SplitJobPort::SendAgainWhatFailed(const SplitOptions& options, WorkerLink& link) {
    DeliverSetRequest request;
    request.path = SplitDigestFilePath(job_);
    request.choices = options.delivery;
    const SplitRunContext context{&link.Control(), &link};
    // Each round ends with its own box; the loop goes on only while the user asks again, and a
    // cancel answers Close.
    OutcomeChoice choice = OutcomeChoice::SendAgain;
    // The cancel is tested before the first round as well, so a run cancelled by then sends
    // nothing more.
    while (choice == OutcomeChoice::SendAgain && !link.Control().IsCancelled()) {
        // The timer was stopped at the end of the split or of the round before, so each round has
        // to start it anew.
        link.RestartElapsedTimer();
        link.Show(u"Sending again what was not delivered ...");
        link.StartDeliveryRound();
        const DeliverSetOutcome outcome = DeliverSet(request, *delivery_, context);
        // Stopped before the box opens, so the time the user takes to answer is not counted as
        // sending time.
        link.StopElapsedTimer();
        choice = ShowSendAgainOutcome(link, outcome);
    }
}

std::uint64_t SplitJobPort::GetLineCount() const { return job_.GetLineCount(); }
bool SplitJobPort::LineCountKnown() const { return job_.LineCountKnown(); }
void SplitJobPort::ClearLineCount() { job_.ClearLineCount(); }
QString SplitJobPort::LineCountText() const { return FromWide(job_.LineCountText()); }
QString SplitJobPort::LastErrorText() const { return FromWide(job_.LastErrorText()); }

}  // namespace qtxfs::ui
