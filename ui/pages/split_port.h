#pragma once
// What the split page asks of the split job: pick an input, build the plan from a request, run
// a request, read the outcome. The program binds it to the one SplitJob; tests bind a
// recording stand-in.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "platform/archive_format.h"
#include "platform/line_terminator.h"
#include "ui/progress/worker_link.h"

namespace qtxfs::ui {

enum class SplitPortMode { CountLines = 0, SplitBySize = 1, SplitByLines = 2 };

// One run's request, as the page builds it from its fields and the settings.
struct SplitRequest {
    QString inputPath;
    QString outputDirectory;
    SplitPortMode mode = SplitPortMode::CountLines;
    std::uint64_t subFileSize = 1;  // bytes or lines, as the mode says
    LineTerminator lineTerminator = LineTerminator::CrLf;
    bool digestInput = false;
    bool digestSubFiles = false;
    bool writeDigestFile = false;  // NAME.sha1 beside the sub-files, with their digests
    bool compress = false;
    ArchiveFormat compressionFormat = ArchiveFormat::Zip;
    std::uint32_t compressionLevel = 5;
    QString compressionDirectory;
    bool email = false;
    bool ftp = false;
    // Numbered files and recovery files of an earlier split that this one would not replace are
    // removed first.
    bool replaceStale = false;
    // Recovery data beside the sub-files, as a share of the input's size; 0 makes none.
    std::uint32_t recoveryPercent = 0;
};

class SplitPort {
public:
    virtual ~SplitPort() = default;

    // A new input was picked: forgets what the previous one left; returns the input's size in
    // bytes (0 when it cannot be opened).
    virtual std::uint64_t SelectInput(const QString& path) = 0;
    // The smallest size of a sub-file: one window of the input.
    virtual std::uint64_t GetViewSize() const = 0;

    // Builds the plan for the request's input, mode and size; false when it stopped short
    // (LastErrorText says why).
    virtual bool BuildPlan(const SplitRequest& request) = 0;
    virtual void ClearPlan() = 0;
    virtual std::size_t PlanCount() const = 0;
    virtual QString EntryName(std::size_t index) const = 0;
    virtual bool IsEntrySelected(std::size_t index) const = 0;
    virtual void SetEntrySelected(std::size_t index, bool selected) = 0;

    // The numbered files and recovery files in the request's output directory that a split of
    // it (with the plan's selection) would refuse as an earlier split's; empty when there are
    // none or the folder cannot be read (the run then says why).
    virtual QStringList StaleSubFiles(const SplitRequest& request) = 0;

    // Every numbered file of the input's name in the request's output directory: what a split
    // may overwrite; empty when there are none or the folder cannot be read.
    virtual QStringList ExistingSubFiles(const SplitRequest& request) = 0;

    // The split worker routine: runs the request, shows its result boxes through the link.
    virtual void RunWorker(const SplitRequest& request, WorkerLink& link) = 0;

    // What the last run left.
    virtual std::uint64_t GetLineCount() const = 0;
    // A count finished for this input; 0 lines is a count too (a file with one open line).
    virtual bool LineCountKnown() const = 0;
    virtual void ClearLineCount() = 0;
    virtual QString LineCountText() const = 0;
    virtual QString LastErrorText() const = 0;
};

}  // namespace qtxfs::ui
