#pragma once
// Stand-ins the UI tests bind the pages to: they record what the pages set and run whatever
// worker the test gives them. Boxes and file dialogs are answered through the UI seams.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/common/control_id.h"
#include "ui/common/message_box.h"
#include "ui/pages/merge_port.h"
#include "ui/pages/settings_port.h"
#include "ui/pages/split_port.h"

class QDialog;

namespace qtxfs::ui::test {

// Finds a control by its number.
template <typename Control = QWidget>
Control* Find(QWidget* root, ControlId id) {
    return root->findChild<Control*>(id.Name());
}

// The progress dialog on screen, or null.
QDialog* OpenProgressDialog();

// Records every box and answers questions from a queue (No when the queue is empty).
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    std::vector<BoxRequest> boxes;
    std::vector<BoxAnswer> answers;
    // Runs when a box appears, before it is answered (to look at the state meanwhile).
    std::function<void(const BoxRequest&)> onBox;
    bool Saw(const QString& caption, const QString& text) const;
    QStringList Captions() const;
};

// Answers file dialogs from a queue of path lists (an empty list is a cancel).
class FileDialogAnswers {
public:
    FileDialogAnswers();
    ~FileDialogAnswers();
    std::vector<QStringList> answers;
    int asked = 0;
};

// Records the folders the pages open.
class FolderRecorder {
public:
    FolderRecorder();
    ~FolderRecorder();
    QStringList opened;
    bool answer = true;  // false: as if no file browser answered
};

struct PlanEntry {
    QString name;
    bool selected = true;
};

class FakeSplitPort final : public SplitPort {
public:
    std::uint64_t SelectInput(const QString& path) override;
    std::uint64_t GetViewSize() const override { return 131072; }
    bool BuildPlan(const SplitRequest& request) override;
    void ClearPlan() override { plan.clear(); }
    std::size_t PlanCount() const override { return plan.size(); }
    QString EntryName(std::size_t i) const override { return plan.at(i).name; }
    bool IsEntrySelected(std::size_t i) const override { return plan.at(i).selected; }
    void SetEntrySelected(std::size_t i, bool on) override { plan.at(i).selected = on; }
    QStringList StaleSubFiles(const SplitRequest& request) override {
        staleAskedWith.push_back(request);
        return stale;
    }
    QStringList ExistingSubFiles(const SplitRequest&) override { return existing; }
    void RunWorker(const SplitRequest& request, WorkerLink& link) override;
    std::uint64_t GetLineCount() const override { return lineCount; }
    bool LineCountKnown() const override { return lineCountKnown; }
    void ClearLineCount() override {
        lineCount = 0;
        lineCountKnown = false;
        ++lineCountClears;
    }
    QString LineCountText() const override { return QString::number(lineCount); }
    QString LastErrorText() const override { return message; }

    QString input, message;
    std::uint64_t inputSize = 0, lineCount = 0;
    bool lineCountKnown = false;
    std::vector<PlanEntry> plan;
    std::size_t planCap = 100000;
    // What a run does; by default a count finds `linesOnDisk` lines and a split succeeds.
    std::function<void(FakeSplitPort&, WorkerLink&)> worker;
    std::uint64_t linesOnDisk = 1000;
    int runs = 0, lineCountClears = 0;
    SplitRequest lastRequest;  // of the last run
    QStringList stale;         // what StaleSubFiles answers
    QStringList existing;      // what ExistingSubFiles answers
    std::vector<SplitRequest> staleAskedWith;
    std::vector<bool> lastRunSelection;
};

class FakeMergePort final : public MergePort {
public:
    std::size_t Count() const override { return paths.size(); }
    QString EntryPath(std::size_t i) const override { return paths.at(i); }
    QString EntrySizeText(std::size_t i) const override { return QStringLiteral("size of ") + paths.at(i); }
    void AddFile(const QString& path) override;
    void RemoveFile(const QString& path) override;
    void MoveEntry(std::size_t from, std::size_t to) override;
    void RemoveDeletedFiles() override { ++deletedFileRemovals; }
    void SetOutputPath(const QString& path) override { output = path; }
    QString OutputPath() const override { return output; }
    void SetDigestSubFiles(bool on) override { digestSubFiles = on; }
    void SetDigestOutput(bool on) override { digestOutput = on; }
    void SetDeleteSubFiles(bool on) override { deleteSubFiles = on; }
    bool SetVerifyDigestFile(const QString& path, QString& errorText) override;
    void ClearVerifyDigestFile() override { verifyDigestFile.clear(); }
    void RunWorker(WorkerLink& link) override;
    void Reset() override { ++resets; }

    std::vector<QString> paths;
    QString output;
    bool digestSubFiles = false, digestOutput = false, deleteSubFiles = false;
    int runs = 0, resets = 0, deletedFileRemovals = 0;
    QString outputAtRun;
    QString verifyDigestFile;      // what the next run checks against; empty = nothing
    QString unreadableDigestFile;  // SetVerifyDigestFile fails for this path
};

class FakeSettings final : public SettingsPort {
public:
    MailFitAnswer FitSubFilesToMail(const QString& inputPath, std::uint64_t inputSize,
                                    std::uint64_t limit) const override {
        fitAskedWith.push_back({inputPath, inputSize, limit});
        return fitAnswer;
    }
    ArchiveFormat CompressionFileFormat() const override { return ArchiveFormat::SevenZip; }
    std::uint32_t CompressionRatio() const override { return 7; }
    QString CompressionTempWorkingDirectory() const override { return workDirectory; }
    qtxfs::LineTerminator LineTerminator() const override { return qtxfs::LineTerminator::Lf; }
    std::uint32_t RecoveryPercent() const override { return recoveryPercent; }
    void SetRecoveryPercent(std::uint32_t percent) override { recoveryPercent = percent; }
    bool WindowAlwaysOnTop() const override { return alwaysOnTop; }
    void SetWindowAlwaysOnTop(bool on) override { alwaysOnTop = on; }
    QString LastAccessSplitFilename() const override { return lastFile; }
    void SetLastAccessSplitFilename(const QString& p) override { lastFile = p; }
    QString LastAccessSplitDirectory() const override { return lastDirectory; }
    void SetLastAccessSplitDirectory(const QString& p) override { lastDirectory = p; }
    SplitPageState LastSplitPage() const override { return splitPage; }
    void SetLastSplitPage(const SplitPageState& state) override { splitPage = state; }
    WindowState LastWindow() const override { return window; }
    void SetLastWindow(const WindowState& state) override { window = state; }
    bool Load(const QString&) override { return true; }
    bool MaySaveAtExit() const override { return true; }
    bool Save(const QString& path) override;
    QString LastErrorText() const override { return QStringLiteral("disk is full"); }

    bool alwaysOnTop = false;
    std::uint32_t recoveryPercent = 0;
    QString lastFile, lastDirectory;
    SplitPageState splitPage;
    WindowState window;
    QString workDirectory = QStringLiteral("/tmp/work");
    QString option;  // what the test's Options page stores
    bool saveWorks = true;
    int saves = 0;
    QString savedOption;
    struct FitQuestion {
        QString inputPath;
        std::uint64_t inputSize = 0, limit = 0;
    };
    mutable std::vector<FitQuestion> fitAskedWith;
    MailFitAnswer fitAnswer;  // what every question gets
};

}  // namespace qtxfs::ui::test
