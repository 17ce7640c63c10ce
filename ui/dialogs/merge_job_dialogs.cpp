#include "engine/digest_list.h"
#include "engine/merge_job.h"
#include "ui/dialogs/job_dialogs.h"
#include "ui/dialogs/qt_clipboard_sink.h"
#include "ui/dialogs/statistics_dialog.h"

namespace qtxfs::ui {

namespace {
QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }
}  // namespace

std::vector<DigestRow> ShownDigestRows(const DigestList& list) {
    std::vector<DigestRow> rows;
    rows.reserve(list.rows.size() + 1);
    if (!list.head.file.empty()) rows.push_back({Q(list.head.file), Q(list.head.digest)});
    for (const qtxfs::DigestRow& row : list.rows) rows.push_back({Q(row.file), Q(row.digest)});
    return rows;
}

RunStatistics MergeStatistics(const MergeJob& job) {
    return {Q(job.OutputPath()), job.BytesWritten(), job.BytesRead(), job.ReadTime(), job.BytesWritten(),
            job.WriteTime()};
}

void ShowPerformanceStatistics(const RunStatistics& statistics, QWidget* parent) {
    StatisticsDialog dialog(statistics, parent);
    dialog.exec();
}

std::vector<DigestRow> MergeDigestSource::Rows() const { return ShownDigestRows(job_.DigestRows()); }

bool MergeDigestSource::CopyToClipboard() {
    QtClipboardSink clipboard;
    return job_.CopyDigestsToClipboard(clipboard);
}

QString MergeDigestSource::ErrorText() const { return Q(job_.LastErrorText()); }

}  // namespace qtxfs::ui
