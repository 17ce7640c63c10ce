#pragma once
// What the split page asks of the split job. The program binds it to the one SplitJob; tests
// bind a recording stand-in. Names follow the job's own operations.
#include <QString>
#include <cstdint>

#include "ui/progress/worker_link.h"

namespace qtxfs::ui {

enum class SplitPortMode { CountLines = 0, SplitBySize = 1, SplitByLines = 2 };

class SplitPort {
public:
    virtual ~SplitPort() = default;

    virtual void SetInputFile(const QString& path) = 0;
    virtual void SetOutputDirectory(const QString& path) = 0;
    virtual QString OutputDirectory() const = 0;
    virtual void SetInputDigestText(const QString& text) = 0;
    virtual std::uint64_t GetInputSize() const = 0;

    virtual void SetMode(SplitPortMode mode) = 0;
    virtual SplitPortMode GetMode() const = 0;
    virtual void SetSubFileSize(std::uint64_t size) = 0;
    virtual void SetLineTerminator(std::uint32_t terminator) = 0;
    virtual void SetHashInput(bool on) = 0;
    virtual void SetHashSubFiles(bool on) = 0;
    virtual void SetCompression(bool on, std::uint32_t format, std::uint32_t level, const QString& directory) = 0;
    virtual void SetEmailSubFiles(bool on) = 0;
    virtual void SetFtpSubFiles(bool on) = 0;
    // Hands the program's settings to the job (e-mail and FTP read them during the run).
    virtual void UseSettings() = 0;

    virtual std::uint64_t GetLineCount() const = 0;
    virtual void ClearLineCount() = 0;
    virtual QString LineCountText() = 0;
    virtual std::uint64_t GetViewSize() const = 0;
    virtual QString GetMessage() const = 0;

    virtual void ClearJob() = 0;
    virtual void ClearPlan() = 0;
    // Builds the plan for the current mode and size; false when it stopped short (the message says why).
    virtual bool BuildPlan() = 0;
    virtual std::size_t PlanCount() const = 0;
    virtual QString EntryName(std::size_t index) const = 0;
    virtual bool IsEntrySelected(std::size_t index) const = 0;
    virtual void SetEntrySelected(std::size_t index, bool selected) = 0;

    // The split worker routine: runs the job, shows its result boxes through the link.
    virtual void RunWorker(WorkerLink& link) = 0;
    virtual void ResetAfterRun() = 0;
};

}  // namespace qtxfs::ui
