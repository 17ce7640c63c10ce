/*
 * Supplies the statistics and digest dialogs with the data of the split job, and picks between
 * split and merge for both. SplitDigestSource answers the digest dialog's requests by asking the
 * job each time and keeps no rows of its own. A JobKind other than Merge selects the split.
 */
#include "engine/digest/digest_list.h"
#include "engine/merge/merge_job.h"
#include "engine/split/split_digest_file.h"
#include "engine/split/split_job.h"
#include "platform/file.h"
#include "ui/dialogs/job_dialogs.h"
#include "ui/dialogs/qt_clipboard_sink.h"

namespace qtxfs::ui {

namespace {
QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }
}  // namespace

RunStatistics SplitStatistics(const SplitJob& job) {
    return {Q(job.InputPath()),     job.GetInputSize(), job.BytesRead(),
            job.ReadMilliseconds(), job.BytesWritten(), job.WriteMilliseconds()};
}

void ShowPerformanceStatistics(const SplitJob& split, const MergeJob& merge, JobKind job, QWidget* parent) {
    ShowPerformanceStatistics(job == JobKind::Merge ? MergeStatistics(merge) : SplitStatistics(split), parent);
}

std::vector<DigestRow> SplitDigestSource::Rows() const {
    // Held in a local so that the list outlives the call that reads its view.
    const OwnedDigestList rows = job_.DigestRows();
    return ShownDigestRows(rows.View());
}

bool SplitDigestSource::CopyToClipboard() {
    QtClipboardSink clipboard;
    return job_.CopyDigestsToClipboard(clipboard);
}

QString SplitDigestSource::ErrorText() const { return Q(job_.LastErrorText()); }

// Without an input path there is no name to derive the digest file's from, so the suggestion is
// empty.
QString SplitDigestSource::SuggestedDigestFilePath() const {
    return job_.InputPath().empty() ? QString() : Q(SplitDigestFilePath(job_));
}

bool SplitDigestSource::SaveDigestFile(const QString& path, QString& errorText) const {
    return WriteDigestRows(path, SplitDigestFileLines(job_), errorText);
}

void ShowDigestList(SplitJob& split, MergeJob& merge, JobKind job, QWidget* parent) {
    SplitDigestSource splitRows(split);
    MergeDigestSource mergeRows(merge);
    // Both sources are built, but the dialog sees one. The cast gives the two branches their
    // common base type, and the sources must stay alive until exec returns.
    DigestListSource& source = job == JobKind::Merge ? static_cast<DigestListSource&>(mergeRows) : splitRows;
    DigestListDialog dialog(source, parent);
    dialog.exec();
}

}  // namespace qtxfs::ui
