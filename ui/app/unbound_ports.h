/*
 * Implements the split, merge and settings ports with plain members and constants. A value that is
 * read back is kept in a member, while many setters without a matching getter have empty bodies.
 * Planning reports success over an empty plan, so the failure the user sees comes from RunWorker,
 * which puts it in message boxes through the WorkerLink. The settings port instead answers false
 * from Load and Save and explains itself in LastErrorText.
 */
#pragma once
// Stand-ins the program uses while it is built without the split engine, the merge engine or the
// configuration store: they keep what the pages set and fail every run and every load or save
// with a plain message, so the window works and says what is missing.
#include <QString>
#include <QStringList>

#include "ui/pages/merge_port.h"
#include "ui/pages/settings_port.h"
#include "ui/pages/split_port.h"

namespace qtxfs::ui {

class UnboundSplitPort final : public SplitPort {
public:
    void SetInputFile(const QString& path) override;
    void SetOutputDirectory(const QString& path) override { output_ = path; }
    QString OutputDirectory() const override { return output_; }
    void SetInputDigestText(const QString&) override {}
    // Stays 0 until SetInputFile is given a regular file, and returns to 0 with ClearJob.
    std::uint64_t GetInputSize() const override { return inputSize_; }
    void SetMode(SplitPortMode mode) override { mode_ = mode; }
    SplitPortMode GetMode() const override { return mode_; }
    void SetSubFileSize(std::uint64_t) override {}
    void SetLineTerminator(std::uint32_t) override {}
    void SetHashInput(bool) override {}
    void SetHashSubFiles(bool) override {}
    void SetCompression(bool, std::uint32_t, std::uint32_t, const QString&) override {}
    void SetEmailSubFiles(bool) override {}
    void SetFtpSubFiles(bool) override {}
    void UseSettings() override {}
    std::uint64_t GetLineCount() const override { return 0; }
    void ClearLineCount() override {}
    // Has to agree with GetLineCount, which answers 0 as well.
    QString LineCountText() override { return QStringLiteral("0"); }
    std::uint64_t GetViewSize() const override { return 131072; }
    // Empty throughout, since message_ is only ever cleared; the error texts go straight into the
    // boxes of RunWorker.
    QString GetMessage() const override { return message_; }
    void ClearJob() override;
    void ClearPlan() override {}
    // True with a PlanCount of 0: there are no valid indexes, so the entry methods below ignore
    // theirs and answer an empty name and false.
    bool BuildPlan() override { return true; }
    std::size_t PlanCount() const override { return 0; }
    QString EntryName(std::size_t) const override { return {}; }
    bool IsEntrySelected(std::size_t) const override { return false; }
    void SetEntrySelected(std::size_t, bool) override {}
    void RunWorker(WorkerLink& link) override;
    void ResetAfterRun() override;

private:
    QString input_, output_, message_;
    std::uint64_t inputSize_ = 0;
    // The same value ResetAfterRun restores; change both together.
    SplitPortMode mode_ = SplitPortMode::CountLines;
};

// Holds the files in the order they were added, each path once. That list and the output path are
// all it remembers; the options for a run are dropped because no merge takes place.
class UnboundMergePort final : public MergePort {
public:
    std::size_t Count() const override { return static_cast<std::size_t>(paths_.size()); }
    // The index has to be below Count(), as QStringList::at does no recovery for one out of range;
    // EntrySizeText passes through here and needs the same.
    QString EntryPath(std::size_t index) const override { return paths_.at(static_cast<qsizetype>(index)); }
    QString EntrySizeText(std::size_t index) const override;
    void AddFile(const QString& path) override;
    // A path that is not in the list changes nothing. Entries after a removed one move up, so
    // indexes taken earlier no longer fit.
    void RemoveFile(const QString& path) override { paths_.removeAll(path); }
    void SetOutputPath(const QString& path) override { output_ = path; }
    QString OutputPath() const override { return output_; }
    void SetHashSubFiles(bool) override {}
    void SetHashOutput(bool) override {}
    void SetDeleteSubFiles(bool) override {}
    void RunWorker(WorkerLink& link) override;
    // Leaves the list and the output path as they are, so the same files are still there after a
    // run.
    void Reset() override {}

private:
    QStringList paths_;
    QString output_;
};

// The always-on-top choice and the last file and directory are remembered for as long as this
// object lives. The compression and line terminator answers are constants without setters here.
class UnboundSettings final : public SettingsPort {
public:
    std::uint32_t CompressionFileFormat() const override { return 0; }
    std::uint32_t CompressionRatio() const override { return 5; }
    QString CompressionTempWorkingDirectory() const override { return {}; }
    std::uint32_t LineTerminator() const override { return 2; }
    bool WindowAlwaysOnTop() const override { return alwaysOnTop_; }
    void SetWindowAlwaysOnTop(bool on) override { alwaysOnTop_ = on; }
    QString LastAccessSplitFilename() const override { return lastFile_; }
    void SetLastAccessSplitFilename(const QString& path) override { lastFile_ = path; }
    QString LastAccessSplitDirectory() const override { return lastDirectory_; }
    void SetLastAccessSplitDirectory(const QString& path) override { lastDirectory_ = path; }
    bool Load(const QString&) override { return false; }
    // A false here does not undo anything: values set earlier are still answered by their getters.
    bool Save(const QString&) override { return false; }
    QString LastErrorText() const override;

private:
    bool alwaysOnTop_ = false;
    QString lastFile_, lastDirectory_;
};

}  // namespace qtxfs::ui
