#pragma once
// The merge page's port bound to the program's MergeJob.
#include "ui/pages/merge_port.h"

namespace qtxfs {
class MergeJob;
}

namespace qtxfs::ui {

class MergeJobPort final : public MergePort {
public:
    explicit MergeJobPort(MergeJob& job) : job_(job) {}

    std::size_t Count() const override;
    QString EntryPath(std::size_t index) const override;
    QString EntrySizeText(std::size_t index) const override;
    void AddFile(const QString& path) override;
    void RemoveFile(const QString& path) override;
    void MoveEntry(std::size_t from, std::size_t to) override;
    void RemoveDeletedFiles() override;
    void SetOutputPath(const QString& path) override;
    QString OutputPath() const override;
    void SetDigestSubFiles(bool on) override;
    void SetDigestOutput(bool on) override;
    void SetDeleteSubFiles(bool on) override;
    bool SetVerifyDigestFile(const QString& path, QString& errorText) override;
    void ClearVerifyDigestFile() override;
    void RunWorker(WorkerLink& link) override;
    void Reset() override;

private:
    MergeJob& job_;
};

}  // namespace qtxfs::ui
