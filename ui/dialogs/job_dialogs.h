#pragma once
// The digest list and the statistics over the program's two jobs.
#include "ui/dialogs/digest_list_dialog.h"
#include "ui/dialogs/job_kind.h"
#include "ui/dialogs/run_statistics.h"

class QWidget;

namespace qtxfs {
class MergeJob;
class SplitJob;
struct DigestList;
struct DigestFileLine;
}  // namespace qtxfs

namespace qtxfs::ui {

// Writes a digest file of the lines that have a digest; false with the reason, also when none has.
bool WriteDigestRows(const QString& path, const std::vector<DigestFileLine>& lines, QString& errorText);

// The head row when its path is there, then every listed row.
std::vector<DigestRow> ShownDigestRows(const DigestList& list);

RunStatistics SplitStatistics(const SplitJob& job);
RunStatistics MergeStatistics(const MergeJob& job);

// The statistics dialog, modal; returns when it has closed.
void ShowPerformanceStatistics(const RunStatistics& statistics, QWidget* parent);
// The same for the named job.
void ShowPerformanceStatistics(const SplitJob& split, const MergeJob& merge, JobKind job, QWidget* parent);

// The digest list of the named job, modal; Copy goes to the system clipboard.
void ShowDigestList(SplitJob& split, MergeJob& merge, JobKind job, QWidget* parent);

// The rows and export of each job, for the dialog.
class SplitDigestSource : public DigestListSource {
public:
    explicit SplitDigestSource(SplitJob& job) : job_(job) {}
    std::vector<DigestRow> Rows() const override;
    bool CopyToClipboard() override;
    QString ErrorText() const override;
    QString SuggestedDigestFilePath() const override;
    bool SaveDigestFile(const QString& path, QString& errorText) const override;

private:
    SplitJob& job_;
};

class MergeDigestSource : public DigestListSource {
public:
    explicit MergeDigestSource(MergeJob& job) : job_(job) {}
    std::vector<DigestRow> Rows() const override;
    bool CopyToClipboard() override;
    QString ErrorText() const override;
    QString SuggestedDigestFilePath() const override;
    bool SaveDigestFile(const QString& path, QString& errorText) const override;

private:
    MergeJob& job_;
};

}  // namespace qtxfs::ui
