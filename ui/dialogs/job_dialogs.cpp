/*
 * Connects the split and merge jobs to the statistics and digest dialogs. Figures and rows are
 * read out of a job, their UTF-16 text becomes QString, and a modal dialog shows them. The
 * statistics pick the job by CurrentJobKind, the digest list by CurrentHashListSource. The digest
 * sources keep only a reference to their job, so the job must outlive them.
 */
#include "ui/dialogs/job_dialogs.h"

#include "engine/digest_list.h"
#include "engine/merge_job.h"
#include "engine/split_job.h"
#include "ui/dialogs/job_kind.h"
#include "ui/dialogs/qt_clipboard_sink.h"
#include "ui/dialogs/statistics_dialog.h"

namespace qtxfs::ui {

namespace {

QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }

// The head row only when its path is there, then every listed row.
std::vector<DigestRow> Shown(const DigestList& list) {
    std::vector<DigestRow> rows;
    // One place more than the listed rows, for the head: three sub-files and a head fill four
    // places without growing the vector.
    rows.reserve(list.rows.size() + 1);
    if (!list.head.file.empty()) rows.push_back({Q(list.head.file), Q(list.head.digest)});
    for (const qtxfs::DigestRow& row : list.rows) rows.push_back({Q(row.file), Q(row.digest)});
    return rows;
}

}  // namespace

RunStatistics SplitStatistics(const SplitJob& job) {
    return {Q(job.InputPath()), job.GetInputSize(),  job.BytesRead(),
            job.ReadMilliseconds(), job.BytesWritten(), job.WriteMilliseconds()};
}

RunStatistics MergeStatistics(const MergeJob& job) {
    // The merged file is the output, so the bytes written serve twice: as the file's size and as
    // the amount written.
    return {Q(job.OutputPath()), job.BytesWritten(), job.BytesRead(), job.ReadTime(), job.BytesWritten(),
            job.WriteTime()};
}

void ShowPerformanceStatistics(const RunStatistics& statistics, QWidget* parent) {
    StatisticsDialog dialog(statistics, parent);
    dialog.exec();
}

void ShowPerformanceStatistics(const SplitJob& split, const MergeJob& merge, QWidget* parent) {
    ShowPerformanceStatistics(CurrentJobKind() == JobKind::Merge ? MergeStatistics(merge) : SplitStatistics(split),
                              parent);
}

std::vector<DigestRow> SplitDigestSource::Rows() const { return Shown(job_.DigestRows()); }

bool SplitDigestSource::CopyToClipboard() {
    QtClipboardSink clipboard;
    return job_.CopyDigestsToClipboard(clipboard);
}

QString SplitDigestSource::ErrorText() const { return Q(job_.GetMessage()); }

std::vector<DigestRow> MergeDigestSource::Rows() const { return Shown(job_.DigestRows()); }

bool MergeDigestSource::CopyToClipboard() {
    QtClipboardSink clipboard;
    return job_.CopyDigestsToClipboard(clipboard);
}

QString MergeDigestSource::ErrorText() const { return Q(job_.ErrorText()); }

void ShowDigestList(SplitJob& split, MergeJob& merge, QWidget* parent) {
    SplitDigestSource splitRows(split);
    MergeDigestSource mergeRows(merge);
    // The cast gives both branches one type, as the two source classes are unrelated except for
    // their base. Both sources stay on the stack until exec returns.
    DigestListSource& source =
        CurrentHashListSource() == HashListSource::Merge ? static_cast<DigestListSource&>(mergeRows) : splitRows;
    DigestListDialog dialog(source, parent);
    dialog.exec();
}

}  // namespace qtxfs::ui
