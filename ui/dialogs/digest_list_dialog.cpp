#include "ui/dialogs/digest_list_dialog.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/common/dialog_look.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_box.h"
#include "ui/dialogs/digest_list_dialog_controls.h"

namespace qtxfs::ui {

namespace {
constexpr int kColumnWidth = 298;
}  // namespace

DigestListDialog::DigestListDialog(DigestListSource& source, QWidget* parent)
    : DraggableDialog(parent), source_(source) {
    setObjectName(ControlId(DigestListDialogControl::Dialog).Name());
    setWindowTitle(QStringLiteral("Files' SHA-1 Hashing Value"));
    ApplyDialogLook(this);
    ApplyButtonFaceBackground(this);

    using enum DigestListDialogControl;
    DialogTemplate t(this);
    t.SetClientSize(266, 278);
    t.Heading(Heading, QStringLiteral("Files SHA-1:"), 1, 3, 118, 10);

    list_ = t.Place(new QTreeWidget(this), List, 1, 14, 264, 215);
    list_->setColumnCount(2);
    list_->setHeaderLabels(
        {QStringLiteral("File Name (Input File/Output Merge File/Sub File)"), QStringLiteral("SHA-1 Hashing Value")});
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->header()->setSectionsMovable(true);
    list_->header()->setStretchLastSection(false);
    list_->setColumnWidth(0, kColumnWidth);
    list_->setColumnWidth(1, kColumnWidth);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setMouseTracking(true);
    list_->setAllColumnsShowFocus(true);
    // A style sheet takes the desktop's colours for what it leaves out: name the list's own.
    list_->setStyleSheet(
        QStringLiteral("QTreeWidget { background-color: white; color: black; }"
                       "QTreeWidget::item:hover { text-decoration: underline; }"
                       "QHeaderView::section { background-color: #f0f0f0; color: black; padding: 1px 3px;"
                       " border: none; border-right: 1px solid #a0a0a0; border-bottom: 1px solid #a0a0a0; }"));

    t.Label(FileLabel, QStringLiteral("Filename:"), 3, 232, 54, 9);
    file_ = t.ReadOnlyField(FileField, 57, 230, 205, 12);
    t.Label(DigestLabel, QStringLiteral("SHA-1 Value:"), 3, 246, 54, 9);
    digest_ = t.ReadOnlyField(DigestField, 57, 244, 205, 12);
    QPushButton* save = t.Button(SaveButton, QStringLiteral("&Save..."), 136, 261, 40, 14);
    QPushButton* copy = t.Button(CopyButton, QStringLiteral("Co&py"), 178, 261, 40, 14);
    QPushButton* close = t.Button(CloseButton, QStringLiteral("&Close"), 220, 261, 40, 14);

    for (const DigestRow& row : source_.Rows()) {
        auto* item = new QTreeWidgetItem(list_, {row.file, row.digest});
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    list_->clearSelection();
    list_->setCurrentItem(nullptr);

    connect(list_, &QTreeWidget::itemSelectionChanged, this, &DigestListDialog::ShowSelectedRow);
    connect(save, &QPushButton::clicked, this, &DigestListDialog::SaveRows);
    connect(copy, &QPushButton::clicked, this, &DigestListDialog::CopyRows);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    CentreOnScreen(this);
}

void DigestListDialog::ShowSelectedRow() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        file_->clear();
        digest_->clear();
        return;
    }
    file_->setText(selected.front()->text(0));
    digest_->setText(selected.front()->text(1));
    file_->setCursorPosition(0);
    digest_->setCursorPosition(0);
}

void DigestListDialog::CopyRows() {
    if (source_.CopyToClipboard()) {
        ShowBox(this, QStringLiteral("CONFIRMATION"), QStringLiteral("Records have been copied to clipboard."),
                BoxIcon::Information);
        return;
    }
    ShowBox(this, QStringLiteral("ERROR"), QStringLiteral("Failed to copy records to clipboard."), BoxIcon::Error);
    ShowBox(this, QStringLiteral("ERROR MESSAGE"), source_.ErrorText(), BoxIcon::Error);
}

}  // namespace qtxfs::ui

namespace qtxfs::ui {

void DigestListDialog::SaveRows() {
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveFile;
    request.caption = QStringLiteral("Save SHA-1 Values");
    request.directory = source_.SuggestedDigestFilePath();
    request.filter = QStringLiteral("SHA-1 Digest Files (*.sha1);;All Files (*)");
    const QString path = AskForPath(this, request);
    if (path.isEmpty()) return;
    QString error;
    if (source_.SaveDigestFile(path, error)) {
        ShowBox(this, QStringLiteral("CONFIRMATION"), QStringLiteral("Records have been saved to [%1].").arg(path),
                BoxIcon::Information);
        return;
    }
    ShowBox(this, QStringLiteral("ERROR"), QStringLiteral("Failed to save records to file."), BoxIcon::Error);
    ShowBox(this, QStringLiteral("ERROR MESSAGE"), error, BoxIcon::Error);
}

}  // namespace qtxfs::ui
