#pragma once
// The split page's port bound to the program's SplitJob.
#include "ui/pages/split_port.h"

namespace qtxfs {
class SplitJob;
class Settings;
}  // namespace qtxfs

namespace qtxfs::ui {

class SplitJobPort final : public SplitPort {
public:
    // settings may be null while the program has no configuration store.
    SplitJobPort(SplitJob& job, const Settings* settings) : job_(job), settings_(settings) {}

    void SetInputFile(const QString& path) override;
    void SetOutputDirectory(const QString& path) override;
    QString OutputDirectory() const override;
    void SetInputDigestText(const QString& text) override;
    std::uint64_t GetInputSize() const override;
    void SetMode(SplitPortMode mode) override;
    SplitPortMode GetMode() const override;
    void SetSubFileSize(std::uint64_t size) override;
    void SetLineTerminator(std::uint32_t terminator) override;
    void SetHashInput(bool on) override;
    void SetHashSubFiles(bool on) override;
    void SetCompression(bool on, std::uint32_t format, std::uint32_t level, const QString& directory) override;
    void SetEmailSubFiles(bool on) override;
    void SetFtpSubFiles(bool on) override;
    void UseSettings() override;
    std::uint64_t GetLineCount() const override;
    void ClearLineCount() override;
    QString LineCountText() override;
    std::uint64_t GetViewSize() const override;
    QString GetMessage() const override;
    void ClearJob() override;
    void ClearPlan() override;
    bool BuildPlan() override;
    std::size_t PlanCount() const override;
    QString EntryName(std::size_t index) const override;
    bool IsEntrySelected(std::size_t index) const override;
    void SetEntrySelected(std::size_t index, bool selected) override;
    void RunWorker(WorkerLink& link) override;
    void ResetAfterRun() override;

private:
    SplitJob& job_;
    const Settings* settings_;
};

}  // namespace qtxfs::ui
