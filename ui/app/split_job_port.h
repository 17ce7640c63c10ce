#pragma once
// The split page's port bound to the program's SplitJob.
#include "ui/pages/split_port.h"

namespace qtxfs {
class SplitJob;
struct SplitOptions;
}  // namespace qtxfs

namespace qtxfs::ui {

// The engine's request for a page's request.
SplitOptions ToSplitOptions(const SplitRequest& request);

class SplitJobPort final : public SplitPort {
public:
    explicit SplitJobPort(SplitJob& job) : job_(job) {}

    std::uint64_t SelectInput(const QString& path) override;
    std::uint64_t GetViewSize() const override;
    bool BuildPlan(const SplitRequest& request) override;
    void ClearPlan() override;
    std::size_t PlanCount() const override;
    QString EntryName(std::size_t index) const override;
    bool IsEntrySelected(std::size_t index) const override;
    void SetEntrySelected(std::size_t index, bool selected) override;
    QStringList StaleSubFiles(const SplitRequest& request) override;
    void RunWorker(const SplitRequest& request, WorkerLink& link) override;
    std::uint64_t GetLineCount() const override;
    bool LineCountKnown() const override;
    void ClearLineCount() override;
    QString LineCountText() const override;
    QString LastErrorText() const override;

private:
    SplitJob& job_;
};

}  // namespace qtxfs::ui
