/*
 * Supplies the dialogs with a merge's figures and digest rows, and writes digest files. Rows go
 * two ways: ShownDigestRows converts them for display, while SaveDigestFile gathers them as lines
 * for WriteDigestRows, which refuses a list without digests and otherwise calls the engine's
 * writer. Failures come back as false with the reason in errorText.
 */
#include <algorithm>

#include "engine/digest/digest_file.h"
#include "engine/digest/digest_list.h"
#include "engine/merge/merge_job.h"
#include "platform/file.h"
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
    // The path alone decides: a head with a path but no digest still gets its row, with an empty
    // digest.
    if (!list.head.file.empty()) rows.push_back({Q(list.head.file), Q(list.head.digest)});
    for (const qtxfs::DigestRow& row : list.rows) rows.push_back({Q(row.file), Q(row.digest)});
    return rows;
}

RunStatistics MergeStatistics(const MergeJob& job) {
    // Bytes written appear twice, since the merged output's size is also the amount written.
    return {Q(job.OutputPath()), job.BytesWritten(), job.BytesRead(),
            job.ReadTime(),      job.BytesWritten(), job.WriteTime()};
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

// An empty list is refused too, as none_of holds for an empty range. One digest is enough to go
// on: of three lines with one digest, all three are passed to the writer. On success errorText is
// left as it was.
bool WriteDigestRows(const QString& path, const std::vector<DigestFileLine>& lines, QString& errorText) {
    // A digest file without lines would check nothing.
    if (std::none_of(lines.begin(), lines.end(), [](const DigestFileLine& line) { return !line.digest.empty(); })) {
        errorText = QStringLiteral("No data to be saved.");
        return false;
    }
    std::u16string error;
    if (WriteDigestFile(ToFsPath(path.toStdU16String()), lines, error)) return true;
    errorText = Q(error);
    return false;
}

QString MergeDigestSource::SuggestedDigestFilePath() const {
    // The ending is added to the whole name, so "film.avi" suggests "film.avi.sha1". Without an
    // output path the suggestion is empty rather than a bare ending.
    return job_.OutputPath().empty() ? QString() : Q(job_.OutputPath()) + QStringLiteral(".sha1");
}

bool MergeDigestSource::SaveDigestFile(const QString& path, QString& errorText) const {
    // The output first, then the sub-files in list order, as a split's digest file has them.
    const DigestList rows = job_.DigestRows();
    // Lines without a digest are gathered as well; WriteDigestRows decides whether there is enough
    // to save.
    std::vector<DigestFileLine> lines;
    if (!rows.head.file.empty()) lines.push_back({std::u16string(rows.head.file), std::u16string(rows.head.digest)});
    for (const qtxfs::DigestRow& row : rows.rows)
        lines.push_back({std::u16string(row.file), std::u16string(row.digest)});
    return WriteDigestRows(path, lines, errorText);
}

}  // namespace qtxfs::ui
