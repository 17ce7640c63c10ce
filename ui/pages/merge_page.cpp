/*
 * Builds the list of sub-files to merge, settles the output name and digest file, and runs the
 * merge. The job holds the entries and their order; the list widget is redrawn from it after each
 * change, so row i stands for entry i. Added files pass through a queue, because a single numbered
 * file first starts a search for the rest of its series. Two flags, outputChosen_ and
 * digestChosen_, tell the user's own choices from the page's suggestions. OnMerge checks the
 * input, hands the options to the job and runs it under a progress dialog.
 */
#include "ui/pages/merge_page.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "engine/merge/sub_file_series.h"
#include "engine/text_forms.h"
#include "ui/common/dialog_look.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/folder_opener.h"
#include "ui/common/layout_controls.h"
#include "ui/common/message_box.h"
#include "ui/common/overwrite_question.h"
#include "ui/pages/merge_page_controls.h"
#include "ui/pages/merge_port.h"
#include "ui/pages/ordered_file_list.h"
#include "ui/progress/progress_dialog.h"

namespace qtxfs::ui {

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

// NAME.sha1 beside NAME.000001, the digest file a split leaves with its sub-files; empty when
// the name has no sub-file number.
QString DigestFileBeside(const QString& part) {
    const QFileInfo info(part);
    const QString name = info.fileName();
    // The last dot decides: data.txt.000003 gives data.txt.sha1, while data.txt fails on its
    // letters. Names with no dot, with their only dot in front, or with nothing after the dot are
    // turned away here.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot + 1 == name.size()) return {};
    for (QChar c : QStringView(name).mid(dot + 1))
        if (!c.isDigit()) return {};
    return info.dir().filePath(name.left(dot) + QStringLiteral(".sha1"));
}

// DigestFileBeside when that file is there.
QString ExistingDigestFileBeside(const QString& part) {
    const QString beside = DigestFileBeside(part);
    return !beside.isEmpty() && QFileInfo(beside).isFile() ? beside : QString();
}

// The name the digest file gives the whole file: its one line that names no member.
QString WholeFileNameIn(const SubFileSeries& series) {
    // File names are compared without their folders, and the first line that matches no member
    // wins. With lines d.000001, d.000002 and d, and the two parts as members, the result is d; if
    // each line is a member the result is empty.
    for (const DigestFileLine& line : series.digests.lines) {
        const bool member = std::any_of(series.members.begin(), series.members.end(), [&](const std::u16string& m) {
            return QFileInfo(QString::fromStdU16String(m)).fileName() ==
                   QFileInfo(QString::fromStdU16String(line.name)).fileName();
        });
        if (!member) return QString::fromStdU16String(line.name);
    }
    return {};
}

}  // namespace

MergePage::MergePage(QWidget* parent, MergePort& job, Hooks hooks)
    : QWidget(parent), job_(job), hooks_(std::move(hooks)) {
    setObjectName(ControlId(MergePageControl::Page).Name());
    ApplyDialogLook(this);
    BuildControls();
}

// The two path fields are watched through textEdited, which setText does not raise, so a path the
// page fills in itself does not count as the user's choice. Code that sets a path picked by the
// user must set the flag itself.
void MergePage::BuildControls() {
    using enum MergePageControl;
    auto* group = MakeGroup(this, PageGroup, Text("Merge File"));
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->addWidget(group);
    auto* groupLayout = new QVBoxLayout(group);

    groupLayout->addWidget(MakeLabel(group, IntroText,
                                     Text("Click on 'Add File(s)' to add the sub-files you want to merge, in order, "
                                          "name your output file and click on 'Merge Files'."),
                                     true));
    auto* outputRow = new QHBoxLayout;
    QLabel* outputLabel = MakeLabel(group, OutputLabel, Text("Output &Filename:"));
    output_ = MakeField(group, OutputField);
    outputLabel->setBuddy(output_);
    // A name the user typed or chose is theirs; until then the page suggests one from the series.
    connect(output_, &QLineEdit::textEdited, this, [this](const QString& text) { outputChosen_ = !text.isEmpty(); });
    auto* browseOutput = MakeButton(group, BrowseOutputButton, Text("&Browse..."));
    connect(browseOutput, &QPushButton::clicked, this, &MergePage::OnBrowseOutput);
    outputRow->addWidget(outputLabel);
    outputRow->addWidget(output_, 1);
    outputRow->addWidget(browseOutput);
    groupLayout->addLayout(outputRow);

    auto* columns = new QHBoxLayout;
    groupLayout->addLayout(columns, 1);

    auto* left = new QVBoxLayout;
    columns->addLayout(left, 3);
    left->addWidget(MakeHeading(group, SubFileListHeading, Text("Merge the following sub-files, in order:")));
    list_ = new OrderedFileList(group);
    list_->setObjectName(ControlId(SubFileList).Name());
    list_->setColumnCount(2);
    list_->setHeaderLabels({Text("Sub-File Name"), Text("File Size")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->header()->setSectionsMovable(true);
    // The name takes the room the window gives; the size column keeps to its text.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list_->setMinimumSize(220, 120);
    left->addWidget(list_, 1);
    auto* listButtons = new QHBoxLayout;
    auto addButton = [&](ControlId id, const char* text, void (MergePage::*slot)()) {
        auto* b = MakeButton(group, id, Text(text));
        connect(b, &QPushButton::clicked, this, slot);
        listButtons->addWidget(b);
    };
    addButton(AddFilesButton, "&Add File(s)", &MergePage::OnAddFiles);
    addButton(RemoveFilesButton, "&Remove File(s)", &MergePage::OnRemoveFiles);
    addButton(MoveUpButton, "Move &Up", &MergePage::OnMoveUp);
    addButton(MoveDownButton, "Move Dow&n", &MergePage::OnMoveDown);
    listButtons->addStretch(1);
    left->addLayout(listButtons);
    // Dropped rows are reordered in the job and dropped files join the same queue as those from
    // the file dialog; both ways end in a redraw of the list.
    connect(list_, &OrderedFileList::rowsDropped, this, &MergePage::MoveRows);
    connect(list_, &OrderedFileList::filesDropped, this, &MergePage::AddFiles);

    auto* right = new QVBoxLayout;
    columns->addLayout(right, 2);
    right->addWidget(MakeHeading(group, OptionsHeading, Text("Options:")));
    auto check = [&](ControlId id, const char* text) {
        auto* box = new QCheckBox(Text(text), group);
        box->setObjectName(id.Name());
        right->addWidget(box);
        return box;
    };
    openOutput_ = check(OpenOutputCheck, "Open output &directory after merging");
    deleteSubFiles_ = check(DeleteSubFilesCheck, "Dele&te sub-files after merging");
    digestOutput_ = check(DigestOutputCheck, "&Get the output file's SHA-1 digest");
    digestSubFiles_ = check(DigestSubFilesCheck, "Get the SHA-1 digest of each sub-f&ile");
    verify_ = check(VerifyCheck, "Verif&y against digest file:");
    // Listens to clicked, not toggled: UseDigestFile ticks the box by code, and that must not run
    // the handler that may open the file browser.
    connect(verify_, &QCheckBox::clicked, this, &MergePage::OnVerifyClicked);
    auto* digestRow = new QHBoxLayout;
    digestRow->addSpacing(20);
    digestFile_ = MakeField(group, DigestFileField);
    // A digest file typed in is the user's choice, as one picked with the browser is.
    connect(digestFile_, &QLineEdit::textEdited, this, [this] { digestChosen_ = true; });
    auto* browseDigest = MakeButton(group, BrowseDigestFileButton, Text("Bro&wse..."));
    connect(browseDigest, &QPushButton::clicked, this, &MergePage::OnBrowseDigestFile);
    digestRow->addWidget(digestFile_, 1);
    digestRow->addWidget(browseDigest);
    right->addLayout(digestRow);
    auto* showRow = new QHBoxLayout;
    showRow->addStretch(1);
    auto* showDigests = MakeButton(group, ShowDigestListButton, Text("S&how SHA-1 Values"));
    connect(showDigests, &QPushButton::clicked, this, [this] {
        if (hooks_.showDigestList) hooks_.showDigestList(this);
    });
    showRow->addWidget(showDigests);
    right->addLayout(showRow);
    right->addStretch(1);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(MakeLabel(group, TotalFilesLabel, Text("Total files:")));
    total_ = MakeLabel(group, TotalFilesText, Text("0"));
    bottomRow->addWidget(total_);
    bottomRow->addStretch(1);
    // Kept as a member because FindSeriesOf disables it during a search.
    mergeButton_ = MakeButton(group, MergeButton, Text("M&erge Files"));
    connect(mergeButton_, &QPushButton::clicked, this, &MergePage::OnMerge);
    bottomRow->addWidget(mergeButton_);
    right->addLayout(bottomRow);
}

// Runs each time the page is shown, so the output field also gets the focus when the user comes
// back to this page.
void MergePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    output_->setFocus();
}

// Throws the rows away and makes them again from the job. The argument gives the rows to select by
// their new positions; an empty one selects the first row, and numbers outside the list are
// skipped, which also covers an empty list.
void MergePage::RebuildList(const QList<int>& selectedRows) {
    list_->clear();
    QList<QTreeWidgetItem*> rows;
    for (std::size_t i = 0; i < job_.Count(); ++i)
        rows.append(new QTreeWidgetItem(QStringList{job_.EntryPath(i), job_.EntrySizeText(i)}));
    list_->addTopLevelItems(rows);
    const QList<int> chosen = selectedRows.isEmpty() ? QList<int>{0} : selectedRows;
    for (int row : chosen) {
        if (row < 0 || row >= rows.size()) continue;
        // Making an item current replaces the selection in this selection mode, so it is done for
        // the first chosen row, before the others are added. With rows 2 and 4, row 2 becomes
        // current and both end up selected.
        if (row == chosen.front()) list_->setCurrentItem(rows[row]);
        rows[row]->setSelected(true);
    }
    total_->setText(QString::fromStdU16String(GroupedDecimalText(static_cast<std::int64_t>(job_.Count()))));
}

void MergePage::OnBrowseOutput() {
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveFile;
    request.directory = output_->text();
    request.filter = Text("All Files (*);;Text Files (*.txt);;Data Files (*.dat)");
    const QString path = AskForPath(this, request);
    if (!path.isEmpty()) {
        output_->setText(path);
        outputChosen_ = true;
    }
    job_.SetOutputPath(path);
}

// Fills in the output path from the job's first entry, not from the files just added. It does
// nothing once the user has chosen a name, so it can be called after every add.
void MergePage::SuggestOutput(const QString& wholeFileName) {
    if (outputChosen_ || job_.Count() == 0) return;
    const QString first = job_.EntryPath(0);
    // Without a sub-file number there is no whole-file name to get back by dropping the suffix.
    if (!HasSubFileNumber(first.toStdU16String())) return;
    const QFileInfo part(first);
    // d.000001, d.000002 ... were split from d: it goes back beside them, unless the digest file
    // names the whole file otherwise.
    const QString name = wholeFileName.isEmpty() ? part.completeBaseName() : QFileInfo(wholeFileName).fileName();
    if (name.isEmpty()) return;
    // For /a/d.txt.000001 this is /a/d.txt. If the digest file names the whole file e.txt it is
    // /a/e.txt; a folder in that name is dropped.
    output_->setText(part.dir().filePath(name));
    output_->setCursorPosition(0);
}

void MergePage::OnAddFiles() {
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenFiles;
    request.filter = Text("All Files (*);;QTXFileSplitter Sub-Files (*.0*);;Text Files (*.txt);;Data Files (*.dat)");
    AddFiles(AskForPaths(this, request));
}

// Shared by the two functions given to Start: the search writes it and the finishing function
// reads it, and the shared pointer keeps it alive for both. A result left at its starting value
// makes WithItsSeries add just the chosen file.
struct MergePage::SeriesSearch {
    SeriesResult result = SeriesResult::NotASubFile;
    SubFileSeries series;
    std::u16string error;
};

// Each call's paths stay together as one batch, since the size of the batch decides whether a
// series is looked for.
void MergePage::AddFiles(QStringList paths) {
    waitingAdds_.append(paths);
    AddWaitingFiles();
}

// Takes batches in the order they came until the queue is empty or a search is under way; the end
// of that search calls this again. If x.txt is dropped while the series of d.000001 is being
// sought, it waits and lands after that series.
void MergePage::AddWaitingFiles() {
    while (!addingSeries_ && !waitingAdds_.isEmpty()) {
        const QStringList paths = waitingAdds_.takeFirst();
        // Only a lone numbered file stands for its series. Several files chosen together are added
        // as they are, in the order given.
        if (paths.size() == 1 && HasSubFileNumber(paths.front().toStdU16String()))
            FindSeriesOf(paths.front());
        else
            AddToList(paths);
    }
}

// Starts the search for the other parts of a single sub-file. The flag is set before Start so that
// adds arriving in the meantime stay in the queue.
void MergePage::FindSeriesOf(const QString& path) {
    addingSeries_ = true;
    // A merge now would run without the parts still to come.
    mergeButton_->setEnabled(false);
    auto search = std::make_shared<SeriesSearch>();
    seriesSearch_.Start(
        [search, member = path.toStdU16String()](RunControl& control) {
            search->result = FindSubFileSeries(member, search->series, search->error, &control);
        },
        [this, search, path] {
            // This may ask the user a question. The flag is still set then, so further adds only
            // queue up and cannot get in between the parts.
            SeriesChoice choice = WithItsSeries(path, *search);
            AddToList(choice.paths, choice.digestFile, choice.wholeFileName);
            // The flag must be cleared first, or AddWaitingFiles would take nothing. The button is
            // enabled before that call because the next batch may start a search of its own, which
            // has to leave it disabled.
            addingSeries_ = false;
            mergeButton_->setEnabled(true);
            AddWaitingFiles();
        });
}

// Adds the paths to the job and brings the digest file, the suggested output and the list into
// line with them. Without a digest file from the series, the first path that has one beside it
// supplies it; if none has, the field stays as it was.
void MergePage::AddToList(const QStringList& paths, const QString& seriesDigestFile, const QString& wholeFileName) {
    for (const QString& path : paths) job_.AddFile(path);
    // The digest file offered is the one of the files just added: a series added after another
    // is verified against its own digest file, not the earlier one's.
    QString digestFile = seriesDigestFile;
    for (qsizetype i = 0; digestFile.isEmpty() && i < paths.size(); ++i)
        digestFile = ExistingDigestFileBeside(paths[i]);
    // This replaces what the field held, even a file the user picked, and marks the new one as the
    // page's own offer, which ForgetDigestFileOfRemovedFiles may later withdraw.
    if (!digestFile.isEmpty()) {
        UseDigestFile(digestFile);
        digestChosen_ = false;
    }
    SuggestOutput(wholeFileName);
    RebuildList();
}

// Turns the search result into the files to add, asking the user where there is a choice. No paths
// means add nothing, one path means just the chosen file, and otherwise it is the whole series
// with its digest file and whole-file name.
MergePage::SeriesChoice MergePage::WithItsSeries(const QString& path, const SeriesSearch& search) {
    const SubFileSeries& series = search.series;
    const QString digestFile = QString::fromStdU16String(series.digestFilePath);
    switch (search.result) {
        case SeriesResult::Found: break;
        case SeriesResult::NotASubFile: return {QStringList{path}};
        case SeriesResult::Cancelled: return {};
        case SeriesResult::Unreadable:
            // With a digest file known, the unreadable case is treated like a refusal: the error
            // is shown and nothing is added.
            if (digestFile.isEmpty()) return {QStringList{path}};  // the folder cannot be listed: just the file chosen
            [[fallthrough]];
        case SeriesResult::Refused:
            // Adding what was found would make a merge that silently lacks the gaps or holds parts
            // of another split.
            ShowBox(this, QString::fromStdU16String(search.error), BoxIcon::Warning);
            return {};
    }
    if (series.members.size() < 2) return {QStringList{path}};
    // Both values go in with one arg call, so a file name that itself contains %1 is not filled in
    // a second time. The second half of the question is completed on its own before it is
    // appended, for the same reason.
    QString question =
        QStringLiteral("Found %1 sub-files in the series of [%2]")
            .arg(QString::fromStdU16String(GroupedDecimalText(static_cast<std::int64_t>(series.members.size()))),
                 QFileInfo(path).fileName());
    question += digestFile.isEmpty()
                    ? QStringLiteral(".\nAdd all of them, in number order?")
                    : QStringLiteral(", as [%1] lists them.\nAdd all of them, in its order, and verify against it?")
                          .arg(QFileInfo(digestFile).fileName());
    // On No the chosen file is added alone. AddToList then still looks for a digest file beside
    // it.
    if (ShowBox(this, question, BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes) return {{path}};
    SeriesChoice choice;
    for (const std::u16string& member : series.members) choice.paths.append(QString::fromStdU16String(member));
    choice.digestFile = digestFile;
    choice.wholeFileName = WholeFileNameIn(series);
    return choice;
}

// Called after entries have left the job. A digest file the user chose stays, and so does one
// whose name still fits an entry. Otherwise, if the parts of b are removed while a's remain,
// b.sha1 gives way to a.sha1 where that file exists; failing that, the field is emptied and
// verification switched off.
void MergePage::ForgetDigestFileOfRemovedFiles() {
    if (digestChosen_ || digestFile_->text().isEmpty()) return;
    for (std::size_t i = 0; i < job_.Count(); ++i)
        if (DigestFileBeside(job_.EntryPath(i)) == digestFile_->text()) return;
    // The series it belongs to has left the list: offer the one of what is left, or none.
    for (std::size_t i = 0; i < job_.Count(); ++i) {
        const QString beside = ExistingDigestFileBeside(job_.EntryPath(i));
        if (!beside.isEmpty()) {
            UseDigestFile(beside);
            return;
        }
    }
    digestFile_->clear();
    verify_->setChecked(false);
}

// Sets the field and ticks the box but leaves digestChosen_ alone, since callers use it both for
// the user's pick and for the page's offers.
void MergePage::UseDigestFile(const QString& path) {
    digestFile_->setText(path);
    digestFile_->setCursorPosition(0);
    verify_->setChecked(true);
}

// Ticking the box with no digest file named asks for one at once; if the user cancels, the tick is
// taken back.
void MergePage::OnVerifyClicked() {
    if (verify_->isChecked() && digestFile_->text().isEmpty()) {
        OnBrowseDigestFile();
        if (digestFile_->text().isEmpty()) verify_->setChecked(false);
    }
}

void MergePage::OnBrowseDigestFile() {
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenFile;
    request.caption = Text("Select the digest file");
    // An empty field starts the browser in the first sub-file's folder, where a split leaves its
    // digest file.
    request.directory = digestFile_->text().isEmpty() && job_.Count() > 0 ? QFileInfo(job_.EntryPath(0)).absolutePath()
                                                                          : digestFile_->text();
    request.filter = Text("SHA-1 Digest Files (*.sha1);;All Files (*)");
    const QString path = AskForPath(this, request);
    if (path.isEmpty()) return;
    UseDigestFile(path);
    digestChosen_ = true;
}

void MergePage::OnRemoveFiles() {
    // The paths are collected before the first removal, because removing an entry shifts those
    // after it and the row numbers would no longer match.
    QStringList chosen;
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->isSelected()) chosen.append(job_.EntryPath(static_cast<std::size_t>(row)));
    for (const QString& path : chosen) job_.RemoveFile(path);
    ForgetDigestFileOfRemovedFiles();
    RebuildList();
}

// The rows come out in ascending order, from top to bottom.
QList<int> MergePage::SelectedRows() const {
    QList<int> rows;
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->isSelected()) rows.append(row);
    return rows;
}

void MergePage::OnMoveUp() {
    const QList<int> rows = SelectedRows();
    // order[k] is the old row that goes to place k. With rows 1 and 2 of four selected, 0 1 2 3
    // becomes 1 0 2 3 and then 1 2 0 3, so the selected block moves up by one and keeps its order.
    std::vector<int> order(job_.Count());
    std::iota(order.begin(), order.end(), 0);
    // A selected row passes the unselected row above it; a block at the top stays.
    for (std::size_t i = 1; i < order.size(); ++i)
        if (rows.contains(order[i]) && !rows.contains(order[i - 1])) std::swap(order[i], order[i - 1]);
    ApplyOrder(order, rows);
}

void MergePage::OnMoveDown() {
    const QList<int> rows = SelectedRows();
    std::vector<int> order(job_.Count());
    std::iota(order.begin(), order.end(), 0);
    // Works from the bottom so that each selected row moves one place only; from the top, a row
    // would be carried on to the end. Rows 1 and 2 of four give 0 1 3 2 and then 0 3 1 2. The loop
    // does not run for fewer than two entries.
    for (std::size_t i = order.size(); i-- > 1;)
        if (rows.contains(order[i - 1]) && !rows.contains(order[i])) std::swap(order[i], order[i - 1]);
    ApplyOrder(order, rows);
}

// Puts the given rows together in front of old row number before, counted as the list stood before
// the move. With five rows, moving 0 and 3 before 2 gives 1 0 3 2 4. A negative position means the
// top, and one past the end means the bottom.
void MergePage::MoveRows(const QList<int>& rows, int before) {
    const int count = static_cast<int>(job_.Count());
    std::vector<int> order;
    for (int row = 0; row < before && row < count; ++row)
        if (!rows.contains(row)) order.push_back(row);
    for (int row : rows)
        if (row < count) order.push_back(row);
    for (int row = std::max(before, 0); row < count; ++row)
        if (!rows.contains(row)) order.push_back(row);
    ApplyOrder(order, rows);
}

// Brings the job into the wanted order by single moves, filling places from the top. order must
// hold each old row number once; if its length differs from the entry count, nothing is changed.
// moved lists the old numbers of the rows to select again afterwards.
void MergePage::ApplyOrder(const std::vector<int>& order, const QList<int>& moved) {
    std::vector<int> current(job_.Count());
    std::iota(current.begin(), current.end(), 0);
    if (order.size() != current.size()) return;
    // current tracks which old row stands where after the moves so far. For 1 2 0 3 the job gets
    // MoveEntry(1, 0) and then MoveEntry(2, 1); the other two places already fit.
    for (std::size_t k = 0; k < order.size(); ++k) {
        const auto at = std::find(current.begin() + static_cast<std::ptrdiff_t>(k), current.end(), order[k]);
        const auto from = static_cast<std::size_t>(at - current.begin());
        if (from == k) continue;
        job_.MoveEntry(from, k);
        // Repeats the move on current: the entry goes to k and those between shift down by one. If
        // the two got out of step, later moves would take the wrong entries.
        std::rotate(current.begin() + static_cast<std::ptrdiff_t>(k), at, at + 1);
    }
    QList<int> selected;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (moved.contains(order[k])) selected.append(static_cast<int>(k));
    RebuildList(selected);
}

// Everything that can stop the merge is checked before the run starts, and the job gets no option
// until the user has agreed to replace an existing output.
void MergePage::OnMerge() {
    if (job_.Count() < 2) {
        ShowBox(this, Text("Please select at least 2 files (sub-files) to merge."), BoxIcon::Warning);
        return;
    }
    const QString output = TypedOutputPath();
    if (output.isEmpty()) {
        ShowBox(this, Text("Please specify your output file."), BoxIcon::Warning);
        output_->setFocus();
        return;
    }
    const QFileInfo existing(output);
    // A folder also counts as existing, so it is caught before the question about replacing the
    // file.
    if (existing.isDir()) {
        ShowBox(this, QStringLiteral("[%1] is a folder. Please name the output file.").arg(output), BoxIcon::Warning);
        output_->setFocus();
        return;
    }
    if (existing.exists() &&
        !ConfirmOverwrite(
            this, OverwriteKind::MergeOutput,
            QStringLiteral("The output file [%1] already exists.\nDo you want to replace it?").arg(output)))
        return;
    job_.SetDigestSubFiles(digestSubFiles_->isChecked());
    job_.SetDigestOutput(digestOutput_->isChecked());
    job_.SetOutputPath(output);
    job_.SetDeleteSubFiles(deleteSubFiles_->isChecked());
    if (!PrepareVerification()) return;

    // Called only once all checks have passed, so a merge given up earlier does not raise it.
    if (hooks_.runStarting) hooks_.runStarting();
    ProgressDialog progress(
        window(), Text("Merging the sub-files ..."), [this](WorkerLink& link) { job_.RunWorker(link); },
        [this] { job_.Reset(); });
    // The folder opens only after an accepted run, while the cleaning up below happens whatever
    // the outcome.
    if (progress.RunModal() == QDialog::Accepted && openOutput_->isChecked())
        OpenFolder(QFileInfo(job_.OutputPath()).absolutePath());
    job_.Reset();
    // Rows of deleted sub-files would only make the next merge fail on them.
    job_.RemoveDeletedFiles();
    ForgetDigestFileOfRemovedFiles();
    RebuildList();
}

// Gives the job the digest file to check against, or takes away one set for an earlier merge when
// the box is not ticked. False means the file could not be read and the user has been told;
// OnMerge then stops.
bool MergePage::PrepareVerification() {
    if (!verify_->isChecked()) {
        job_.ClearVerifyDigestFile();
        return true;
    }
    QString error;
    if (job_.SetVerifyDigestFile(digestFile_->text(), error)) return true;
    ShowBox(this, Text("Failed to read the digest file.\n\n") + error, BoxIcon::Error);
    digestFile_->setFocus();
    return false;
}

// Returns the path to write to, or an empty string when the field holds only spaces. With
// /a/d.000001 as the first entry, out.txt becomes /a/out.txt.
QString MergePage::TypedOutputPath() {
    const QString typed = output_->text();
    if (typed.trimmed().isEmpty()) return {};
    if (QFileInfo(typed).isAbsolute() || job_.Count() == 0) return typed;
    // A bare name goes beside the sub-files, where the suggestion would have put it.
    const QString placed = QFileInfo(job_.EntryPath(0)).dir().filePath(typed);
    // The field shows the completed path, so the user sees the same file that the overwrite
    // question and the job go by.
    output_->setText(placed);
    return placed;
}

}  // namespace qtxfs::ui
