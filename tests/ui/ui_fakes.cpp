/*
 * Replaces the UI's message boxes, file dialogs and folder opening with handlers that record
 * requests and give scripted replies, and backs the split, merge and settings ports with plain
 * in-memory state. Each recorder installs its handler on construction and clears it on
 * destruction, so it works only while it lives. In the split fake the calls build on one another:
 * selecting an input or running a line count sets the total, BuildPlan turns that total into
 * entries, and RunWorker notes which entries were selected.
 */
#include "tests/ui/ui_fakes.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <algorithm>

#include "ui/common/file_dialogs.h"
#include "ui/common/folder_opener.h"
#include "ui/progress/progress_dialog_controls.h"

namespace qtxfs::ui::test {

QDialog* OpenProgressDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == ControlId(ProgressDialogControl::Dialog).Name() && w->isVisible())
            return static_cast<QDialog*>(w);
    return nullptr;
}

BoxRecorder::BoxRecorder() {
    SetBoxHandler([this](QWidget*, const BoxRequest& request) {
        boxes.push_back(request);
        // The box is already in the list here and the queue has not been read yet, so the callback
        // can still add the answer for this very box.
        if (onBox) onBox(request);
        // A box with only an Ok button takes nothing from the queue; tests queue answers for real
        // questions only.
        if (request.buttons == BoxButtons::Ok) return BoxAnswer::Ok;
        if (answers.empty()) return BoxAnswer::No;
        const BoxAnswer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
}
// The handler holds a pointer to this object, so it must be gone before the object is.
BoxRecorder::~BoxRecorder() { SetBoxHandler({}); }

bool BoxRecorder::Saw(const QString& caption, const QString& text) const {
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const BoxRequest& b) { return b.caption == caption && b.text == text; });
}

QStringList BoxRecorder::Captions() const {
    QStringList captions;
    for (const BoxRequest& b : boxes) captions.append(b.caption);
    return captions;
}

FileDialogAnswers::FileDialogAnswers() {
    SetFileDialogHandler([this](QWidget*, const FileDialogRequest&) {
        ++asked;
        // An unscripted dialog counts in `asked` and behaves as cancelled.
        if (answers.empty()) return QStringList();
        QStringList answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
}
FileDialogAnswers::~FileDialogAnswers() { SetFileDialogHandler({}); }

FolderRecorder::FolderRecorder() {
    SetFolderOpenHandler([this](const QString& path) {
        opened.append(path);
        return answer;
    });
}
FolderRecorder::~FolderRecorder() { SetFolderOpenHandler({}); }

std::uint64_t FakeSplitPort::SelectInput(const QString& path) {
    input = path;
    message.clear();
    lineCount = 0;
    lineCountKnown = false;
    plan.clear();
    const QFileInfo info(path);
    inputSize = info.isFile() ? static_cast<std::uint64_t>(info.size()) : 0;
    return inputSize;
}

bool FakeSplitPort::BuildPlan(const SplitRequest& request) {
    plan.clear();
    message.clear();
    const std::uint64_t total = request.mode == SplitPortMode::SplitByLines ? lineCount : inputSize;
    if (request.subFileSize == 0 || total == 0) return true;
    // Rounds up so that a remainder gets its own entry: 1000 lines at 300 each give (1000 + 299) /
    // 300 = 4.
    const std::uint64_t count = (total + request.subFileSize - 1) / request.subFileSize;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Checked before adding, so a failed plan still holds exactly planCap entries.
        if (plan.size() == planCap) {
            message = QStringLiteral("Maximum number of Sub-Files exceeded.");
            return false;
        }
        plan.push_back({QStringLiteral("part.%1").arg(i + 1, 6, 10, QLatin1Char('0')), true});
    }
    return true;
}

void FakeSplitPort::RunWorker(const SplitRequest& request, WorkerLink& link) {
    ++runs;
    lastRequest = request;
    lastRunSelection.clear();
    for (const PlanEntry& e : plan) lastRunSelection.push_back(e.selected);
    // A custom worker replaces the whole default run, including stopping the timer.
    if (worker) {
        worker(*this, link);
        return;
    }
    link.StopElapsedTimer();
    if (request.mode == SplitPortMode::CountLines) {
        lineCount = linesOnDisk;
        lineCountKnown = true;
    } else {
        link.ShowBox(u"INFO", u"File has been splitted successfully.", BoxIcon::Information);
    }
}

void FakeMergePort::AddFile(const QString& path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

void FakeMergePort::RemoveFile(const QString& path) {
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

void FakeMergePort::MoveEntry(std::size_t from, std::size_t to) {
    if (from >= paths.size() || to >= paths.size()) return;
    QString moving = paths[from];
    paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(from));
    // `to` is the final index, after the removal: moving 0 to 2 in a, b, c leaves b, c, and
    // inserting at 2 gives b, c, a.
    paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(to), moving);
}

bool FakeMergePort::SetVerifyDigestFile(const QString& path, QString& errorText) {
    if (path == unreadableDigestFile) {
        // A failure also drops the file set earlier.
        verifyDigestFile.clear();
        errorText = QStringLiteral("cannot read ") + path;
        return false;
    }
    verifyDigestFile = path;
    return true;
}

void FakeMergePort::RunWorker(WorkerLink& link) {
    ++runs;
    outputAtRun = output;
    link.StopElapsedTimer();
    link.ShowBox(u"Information", u"Files have been merged successfully.", BoxIcon::Information);
}

bool FakeSettings::Save(const QString&) {
    ++saves;
    savedOption = option;
    return saveWorks;
}

}  // namespace qtxfs::ui::test
