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

#include "engine/text_forms.h"
#include "ui/common/dialog_look.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/folder_opener.h"
#include "ui/common/message_box.h"
#include "ui/common/placement.h"
#include "ui/pages/merge_page_controls.h"
#include "ui/pages/merge_port.h"
#include "ui/progress/progress_dialog.h"

namespace qtxfs::ui {

namespace {

constexpr int kPathCharacters = 259;
constexpr int kColumnPixels = 268;

QString Text(const char* text) { return QString::fromUtf8(text); }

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

    Place(new QGroupBox(Text("   Merge File   "), this), du, PageGroup, 1, 1, 482, 249)->lower();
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
    label(IntroText, "Click on the 'Add File(s)' button, to add the sub-files you want to merge, in order, specify your "
               "output file and click on the 'Merge Files' button. Refer to FAQ on the web for more information.",
          7, 12, 469, 21);
    label(OutputLabel, "Output Filename:", 6, 35, 69, 10);
    output_ = Place(new QLineEdit(this), du, OutputField, 76, 33, 286, 12);
    output_->setMaxLength(kPathCharacters);
    connect(button(BrowseOutputButton, "...", 363, 33, 14, 12), &QPushButton::clicked, this, &MergePage::OnBrowseOutput);

    ApplyHeadingLook(label(SubFileListHeading, "Merge the following sub-files, in order:", 6, 52, 192, 10), HeadingBlue());
    list_ = Place(new QTreeWidget(this), du, SubFileList, 6, 63, 192, 167);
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
    connect(button(RemoveFilesButton, "Remove File(s)", 55, 230, 58, 14), &QPushButton::clicked, this, &MergePage::OnRemoveFiles);
    label(TotalFilesLabel, "Total Files: ", 202, 221, 38, 12);
    total_ = label(TotalFilesText, "0", 243, 221, 48, 12);

    ApplyHeadingLook(label(OptionsHeading, "Options:", 203, 52, 72, 10), HeadingBlue());
    auto check = [&](ControlId id, const char* text, int y) { return Place(new QCheckBox(Text(text), this), du, id, 210, y, 165, 10); };
    openOutput_ = check(OpenOutputCheck, "Open Output &Directory after files merged.", 64);
    deleteSubFiles_ = check(DeleteSubFilesCheck, "Delete Sub-File(s) after merged.", 75);
    hashOutput_ = check(HashOutputCheck, "Get Output File Hashing Value (SHA-1).", 86);
    hashSubFiles_ = check(HashSubFilesCheck, "Get individual s&ub-file Hashing Value (SHA-1).", 97);
    connect(button(ShowHashListButton, "Show SHA-1 Values", 398, 86, 80, 14), &QPushButton::clicked, this, [this] {
        if (hooks_.showHashList) hooks_.showHashList(this);
    });
    connect(button(MergeButton, "Merge Files", 398, 230, 69, 14), &QPushButton::clicked, this, &MergePage::OnMerge);
}

void MergePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    output_->setFocus();
}

void MergePage::RebuildList() {
    list_->clear();
    QList<QTreeWidgetItem*> rows;
    for (std::size_t i = 0; i < job_.Count(); ++i)
        rows.append(new QTreeWidgetItem(QStringList{job_.EntryPath(i), job_.EntrySizeText(i)}));
    list_->addTopLevelItems(rows);
    if (!rows.isEmpty()) {
        list_->setCurrentItem(rows.front());
        rows.front()->setSelected(true);
    }
    total_->setText(QString::fromStdU16String(GroupedDecimalText(static_cast<std::int64_t>(job_.Count()))));
}

void MergePage::OnBrowseOutput() {
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveFile;
    request.directory = output_->text();
    request.filter = Text("Text File (*.txt);;Data File (*.dat);;All Files (*)");
    const QString path = AskForPath(this, request).left(kPathCharacters);
    if (!path.isEmpty()) output_->setText(path);
    job_.SetOutputPath(path);
}

void MergePage::OnAddFiles() {
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenFiles;
    request.filter = Text("QTXFileSplitter Splitted Files (*.0*);;Text Files (*.txt);;Data Files (*.dat);;All Files (*)");
    for (const QString& path : AskForPaths(this, request)) job_.AddFile(path.left(kPathCharacters));
    RebuildList();
}

void MergePage::OnRemoveFiles() {
    QStringList chosen;
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->isSelected()) chosen.append(job_.EntryPath(static_cast<std::size_t>(row)));
    for (const QString& path : chosen) job_.RemoveFile(path);
    RebuildList();
}

void MergePage::OnMerge() {
    if (job_.Count() < 2) {
        ShowBox(this, Text("MISSING MERGE FILES"), Text("Please select at least 2 files (sub-files) to merge."),
                BoxIcon::Warning);
        return;
    }
    const QString output = output_->text().left(kPathCharacters);
    if (output.isEmpty()) {
        ShowBox(this, Text("MISSING OUTPUT FILE"), Text("Please specify your output file."), BoxIcon::Warning);
        return;
    }
    job_.SetHashSubFiles(hashSubFiles_->isChecked());
    job_.SetHashOutput(hashOutput_->isChecked());
    job_.SetOutputPath(output);
    job_.SetDeleteSubFiles(deleteSubFiles_->isChecked());

    if (hooks_.runStarting) hooks_.runStarting();
    ProgressDialog progress(window(), Text("Merging the sub-files ..."), [this](WorkerLink& link) { job_.RunWorker(link); },
                            [this] { job_.Reset(); });
    if (progress.RunModal() == QDialog::Accepted && openOutput_->isChecked())
        OpenFolder(QFileInfo(job_.OutputPath()).absolutePath());
    job_.Reset();
    // Rows of deleted sub-files would only make the next merge fail on them.
    job_.RemoveDeletedFiles();
    RebuildList();
}

}  // namespace qtxfs::ui
