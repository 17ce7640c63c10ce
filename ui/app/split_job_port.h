#pragma once
// The split page's port bound to the program's SplitJob.
#include "ui/pages/split_port.h"

namespace qtxfs {
class SplitJob;
class SubFileDelivery;
struct SplitOptions;
}  // namespace qtxfs

namespace qtxfs::ui {

// The engine's request for a page's request.
SplitOptions ToSplitOptions(const SplitRequest& request);

class SplitJobPort final : public SplitPort {
public:
    // delivery: the one the job hands its sub-files to, which also sends again what failed
    // (none: nothing can be sent again).
    explicit SplitJobPort(SplitJob& job, SubFileDelivery* delivery = nullptr) : job_(job), delivery_(delivery) {}

    std::uint64_t SelectInput(const QString& path) override;
    std::uint64_t GetViewSize() const override;
    bool BuildPlan(const SplitRequest& request) override;
    void ClearPlan() override;
    std::size_t PlanCount() const override;
    QString EntryName(std::size_t index) const override;
    bool IsEntrySelected(std::size_t index) const override;
    void SetEntrySelected(std::size_t index, bool selected) override;
    QStringList StaleSubFiles(const SplitRequest& request) override;
    QStringList ExistingSubFiles(const SplitRequest& request) override;
    void RunWorker(const SplitRequest& request, WorkerLink& link) override;
    std::uint64_t GetLineCount() const override;
    bool LineCountKnown() const override;
    void ClearLineCount() override;
    QString LineCountText() const override;
    QString LastErrorText() const override;

private:
    // After a run whose deliveries did not all arrive, as often as the user asks: sends the set
    // again on the same channels, under the same progress dialog.
    void SendAgainWhatFailed(const SplitOptions& options, WorkerLink& link);

    SplitJob& job_;
    SubFileDelivery* delivery_;
};

}  // namespace qtxfs::ui
