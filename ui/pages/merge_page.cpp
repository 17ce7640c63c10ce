#include "ui/pages/merge_page.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <numeric>

#include "engine/merge/sub_file_series.h"
#include "engine/text_forms.h"
#include "ui/common/dialog_look.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/folder_opener.h"
#include "ui/common/message_box.h"
#include "ui/common/placement.h"
#include "ui/pages/merge_page_controls.h"
#include "ui/pages/merge_port.h"
#include "ui/pages/ordered_file_list.h"
#include "ui/progress/progress_dialog.h"

namespace qtxfs::ui {

namespace {

constexpr int kColumnPixels = 268;

QString Text(const char* text) { return QString::fromUtf8(text); }

// NAME.sha1 beside NAME.000001, the digest file a split leaves with its sub-files; empty when
// the name has no sub-file number.
QString DigestFileBeside(const QString& part) {
    const QFileInfo info(part);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot + 1 == name.size()) return {};
    for (QChar c : QStringView(name).mid(dot + 1))
        if (!c.isDigit()) return {};
    return info.dir().filePath(name.left(dot) + QStringLiteral(".sha1"));
}

}  // namespace

MergePage::MergePage(QWidget* parent, MergePort& job, Hooks hooks)
    : QWidget(parent), job_(job), hooks_(std::move(hooks)) {
    setObjectName(ControlId(MergePageControl::Page).Name());
    ApplyDialogLook(this);
    BuildControls();
}

void MergePage::BuildControls() {
    using enum MergePageControl;
    const DialogUnits du(font());
    setFixedSize(du.Size(485, 252));

    auto* group = Place(new QGroupBox(Text("   Merge File   "), this), du, PageGroup, 1, 1, 482, 249);
    group->lower();
    auto label = [&](ControlId id, const char* text, int x, int y, int cx, int cy) {
        auto* l = Place(new QLabel(Text(text), this), du, id, x, y, cx, cy);
        l->setWordWrap(cy > 12);
        return l;
    };
    auto button = [&](ControlId id, const char* text, int x, int y, int cx, int cy) {
        auto* b = Place(new QPushButton(Text(text), this), du, id, x, y, cx, cy);
        b->setAutoDefault(false);
        return b;
    };
    label(IntroText,
          "Click on the 'Add File(s)' button, to add the sub-files you want to merge, in order, specify your "
          "output file and click on the 'Merge Files' button. Refer to FAQ on the web for more information.",
          7, 12, 469, 21);
    label(OutputLabel, "Output Filename:", 6, 35, 69, 10);
    output_ = Place(new QLineEdit(this), du, OutputField, 76, 33, 286, 12);
    connect(button(BrowseOutputButton, "...", 363, 33, 14, 12), &QPushButton::clicked, this,
            &MergePage::OnBrowseOutput);

    ApplyHeadingLook(label(SubFileListHeading, "Merge the following sub-files, in order:", 6, 52, 192, 10));
    list_ = Place(new OrderedFileList(this), du, SubFileList, 6, 63, 192, 167);
    list_->setColumnCount(2);
    list_->setHeaderLabels({Text("Sub-File Name"), Text("File Size")});
    list_->setColumnWidth(0, kColumnPixels);
    list_->setColumnWidth(1, kColumnPixels);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->header()->setSectionsMovable(true);
    list_->header()->setStretchLastSection(false);
    connect(button(AddFilesButton, "Add File(s)", 6, 230, 47, 14), &QPushButton::clicked, this, &MergePage::OnAddFiles);
    connect(button(RemoveFilesButton, "Remove File(s)", 55, 230, 58, 14), &QPushButton::clicked, this,
            &MergePage::OnRemoveFiles);
    connect(button(MoveUpButton, "Move Up", 115, 230, 40, 14), &QPushButton::clicked, this, &MergePage::OnMoveUp);
    connect(button(MoveDownButton, "Move Down", 157, 230, 41, 14), &QPushButton::clicked, this, &MergePage::OnMoveDown);
    connect(list_, &OrderedFileList::rowsDropped, this, &MergePage::MoveRows);
    connect(list_, &OrderedFileList::filesDropped, this, &MergePage::AddFiles);
    label(TotalFilesLabel, "Total Files: ", 202, 221, 38, 12);
    total_ = label(TotalFilesText, "0", 243, 221, 48, 12);

    ApplyHeadingLook(label(OptionsHeading, "Options:", 203, 52, 72, 10));
    auto check = [&](ControlId id, const char* text, int y) {
        return Place(new QCheckBox(Text(text), this), du, id, 210, y, 165, 10);
    };
    openOutput_ = check(OpenOutputCheck, "Open Output &Directory after files merged.", 64);
    deleteSubFiles_ = check(DeleteSubFilesCheck, "Delete Sub-File(s) after merged.", 75);
    digestOutput_ = check(DigestOutputCheck, "Get Output File Hashing Value (SHA-1).", 86);
    digestSubFiles_ = check(DigestSubFilesCheck, "Get individual s&ub-file Hashing Value (SHA-1).", 97);
    verify_ = check(VerifyCheck, "Verify against digest &file:", 108);
    connect(verify_, &QCheckBox::clicked, this, &MergePage::OnVerifyClicked);
    digestFile_ = Place(new QLineEdit(this), du, DigestFileField, 220, 120, 142, 12);
    digestFile_->setReadOnly(true);
    connect(button(BrowseDigestFileButton, "...", 363, 120, 14, 12), &QPushButton::clicked, this,
            &MergePage::OnBrowseDigestFile);
    connect(button(ShowDigestListButton, "Show SHA-1 Values", 398, 86, 80, 14), &QPushButton::clicked, this, [this] {
        if (hooks_.showDigestList) hooks_.showDigestList(this);
    });
    mergeButton_ = button(MergeButton, "Merge Files", 398, 230, 69, 14);
    connect(mergeButton_, &QPushButton::clicked, this, &MergePage::OnMerge);
}

void MergePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    output_->setFocus();
}

void MergePage::RebuildList(const QList<int>& selectedRows) {
    list_->clear();
    QList<QTreeWidgetItem*> rows;
    for (std::size_t i = 0; i < job_.Count(); ++i)
        rows.append(new QTreeWidgetItem(QStringList{job_.EntryPath(i), job_.EntrySizeText(i)}));
    list_->addTopLevelItems(rows);
    const QList<int> chosen = selectedRows.isEmpty() ? QList<int>{0} : selectedRows;
    for (int row : chosen) {
        if (row < 0 || row >= rows.size()) continue;
        if (row == chosen.front()) list_->setCurrentItem(rows[row]);
        rows[row]->setSelected(true);
    }
    total_->setText(QString::fromStdU16String(GroupedDecimalText(static_cast<std::int64_t>(job_.Count()))));
}

void MergePage::OnBrowseOutput() {
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveFile;
    request.directory = output_->text();
    request.filter = Text("Text File (*.txt);;Data File (*.dat);;All Files (*)");
    const QString path = AskForPath(this, request);
    if (!path.isEmpty()) output_->setText(path);
    job_.SetOutputPath(path);
}

void MergePage::OnAddFiles() {
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenFiles;
    request.filter =
        Text("QTXFileSplitter Splitted Files (*.0*);;Text Files (*.txt);;Data Files (*.dat);;All Files (*)");
    AddFiles(AskForPaths(this, request));
}

struct MergePage::SeriesSearch {
    SeriesResult result = SeriesResult::NotASubFile;
    SubFileSeries series;
    std::u16string error;
};

void MergePage::AddFiles(QStringList paths) {
    waitingAdds_.append(paths);
    AddWaitingFiles();
}

void MergePage::AddWaitingFiles() {
    while (!addingSeries_ && !waitingAdds_.isEmpty()) {
        const QStringList paths = waitingAdds_.takeFirst();
        if (paths.size() == 1 && HasSubFileNumber(paths.front().toStdU16String()))
            FindSeriesOf(paths.front());
        else
            AddToList(paths);
    }
}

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
            AddToList(WithItsSeries(path, *search));
            addingSeries_ = false;
            mergeButton_->setEnabled(true);
            AddWaitingFiles();
        });
}

void MergePage::AddToList(const QStringList& paths) {
    for (const QString& path : paths) job_.AddFile(path);
    PickDigestFileBesideFirstPart();
    RebuildList();
}

QStringList MergePage::WithItsSeries(const QString& path, const SeriesSearch& search) {
    const SubFileSeries& series = search.series;
    const QString digestFile = QString::fromStdU16String(series.digestFilePath);
    switch (search.result) {
        case SeriesResult::Found: break;
        case SeriesResult::NotASubFile: return {path};
        case SeriesResult::Cancelled: return {};
        case SeriesResult::Unreadable:
            if (digestFile.isEmpty()) return {path};  // the folder cannot be listed: just the file chosen
            [[fallthrough]];
        case SeriesResult::Refused:
            // Adding what was found would make a merge that silently lacks the gaps or holds parts
            // of another split.
            ShowBox(this, Text(series.missingCount > 0 ? "INCOMPLETE SERIES" : "SERIES NOT ADDED"),
                    QString::fromStdU16String(search.error), BoxIcon::Warning);
            return {};
    }
    if (series.members.size() < 2) return {path};
    QString question =
        QStringLiteral("Found %1 sub-files in the series of [%2]")
            .arg(QString::fromStdU16String(GroupedDecimalText(static_cast<std::int64_t>(series.members.size()))),
                 QFileInfo(path).fileName());
    question += digestFile.isEmpty()
                    ? QStringLiteral(".\nAdd all of them, in number order?")
                    : QStringLiteral(", as [%1] lists them.\nAdd all of them, in its order, and verify against it?")
                          .arg(QFileInfo(digestFile).fileName());
    if (ShowBox(this, Text("CONFIRMATION"), question, BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
        return {path};
    QStringList members;
    for (const std::u16string& member : series.members) members.append(QString::fromStdU16String(member));
    if (!digestFile.isEmpty()) UseDigestFile(digestFile);
    return members;
}

void MergePage::PickDigestFileBesideFirstPart() {
    if (job_.Count() == 0) return;
    const QString beside = DigestFileBeside(job_.EntryPath(0));
    if (beside.isEmpty() || !QFileInfo(beside).isFile()) return;
    UseDigestFile(beside);
}

void MergePage::UseDigestFile(const QString& path) {
    digestFile_->setText(path);
    digestFile_->setCursorPosition(0);
    verify_->setChecked(true);
}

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
    request.directory = digestFile_->text().isEmpty() && job_.Count() > 0 ? QFileInfo(job_.EntryPath(0)).absolutePath()
                                                                          : digestFile_->text();
    request.filter = Text("SHA-1 Digest Files (*.sha1);;All Files (*)");
    const QString path = AskForPath(this, request);
    if (!path.isEmpty()) UseDigestFile(path);
}

void MergePage::OnRemoveFiles() {
    QStringList chosen;
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->isSelected()) chosen.append(job_.EntryPath(static_cast<std::size_t>(row)));
    for (const QString& path : chosen) job_.RemoveFile(path);
    RebuildList();
}

QList<int> MergePage::SelectedRows() const {
    QList<int> rows;
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->isSelected()) rows.append(row);
    return rows;
}

void MergePage::OnMoveUp() {
    const QList<int> rows = SelectedRows();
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
    for (std::size_t i = order.size(); i-- > 1;)
        if (rows.contains(order[i - 1]) && !rows.contains(order[i])) std::swap(order[i], order[i - 1]);
    ApplyOrder(order, rows);
}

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

void MergePage::ApplyOrder(const std::vector<int>& order, const QList<int>& moved) {
    std::vector<int> current(job_.Count());
    std::iota(current.begin(), current.end(), 0);
    if (order.size() != current.size()) return;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const auto at = std::find(current.begin() + static_cast<std::ptrdiff_t>(k), current.end(), order[k]);
        const auto from = static_cast<std::size_t>(at - current.begin());
        if (from == k) continue;
        job_.MoveEntry(from, k);
        std::rotate(current.begin() + static_cast<std::ptrdiff_t>(k), at, at + 1);
    }
    QList<int> selected;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (moved.contains(order[k])) selected.append(static_cast<int>(k));
    RebuildList(selected);
}

void MergePage::OnMerge() {
    if (job_.Count() < 2) {
        ShowBox(this, Text("MISSING MERGE FILES"), Text("Please select at least 2 files (sub-files) to merge."),
                BoxIcon::Warning);
        return;
    }
    const QString output = output_->text();
    if (output.isEmpty()) {
        ShowBox(this, Text("MISSING OUTPUT FILE"), Text("Please specify your output file."), BoxIcon::Warning);
        return;
    }
    job_.SetDigestSubFiles(digestSubFiles_->isChecked());
    job_.SetDigestOutput(digestOutput_->isChecked());
    job_.SetOutputPath(output);
    job_.SetDeleteSubFiles(deleteSubFiles_->isChecked());
    if (!PrepareVerification()) return;

    if (hooks_.runStarting) hooks_.runStarting();
    ProgressDialog progress(
        window(), Text("Merging the sub-files ..."), [this](WorkerLink& link) { job_.RunWorker(link); },
        [this] { job_.Reset(); });
    if (progress.RunModal() == QDialog::Accepted && openOutput_->isChecked())
        OpenFolder(QFileInfo(job_.OutputPath()).absolutePath());
    job_.Reset();
    // Rows of deleted sub-files would only make the next merge fail on them.
    job_.RemoveDeletedFiles();
    RebuildList();
}

bool MergePage::PrepareVerification() {
    if (!verify_->isChecked()) {
        job_.ClearVerifyDigestFile();
        return true;
    }
    QString error;
    if (job_.SetVerifyDigestFile(digestFile_->text(), error)) return true;
    ShowBox(this, Text("ERROR"), Text("Failed to read the digest file."), BoxIcon::Error);
    ShowBox(this, Text("ERROR MESSAGE"), error, BoxIcon::Error);
    return false;
}

}  // namespace qtxfs::ui
