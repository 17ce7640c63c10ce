/*
 * Shows the rows of a DigestListSource in a two-column list and repeats the selected row in two
 * read-only fields below it. The rows are read once, in the constructor, so later changes in the
 * source don't appear in an open dialog. Copy and Save leave the export itself to the source and
 * only report how it went.
 */
#include "ui/dialogs/digest_list_dialog.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/common/dialog_look.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/layout_controls.h"
#include "ui/common/message_box.h"
#include "ui/dialogs/digest_list_dialog_controls.h"

namespace qtxfs::ui {

// The source is held by reference and used again by Copy and Save, so it must outlive the dialog.
DigestListDialog::DigestListDialog(DigestListSource& source, QWidget* parent)
    : DraggableDialog(parent), source_(source) {
    setObjectName(ControlId(DigestListDialogControl::Dialog).Name());
    setWindowTitle(QStringLiteral("Files' SHA-1 Digests"));
    ApplyDialogLook(this);

    using enum DigestListDialogControl;
    auto* column = new QVBoxLayout(this);
    column->addWidget(MakeHeading(this, Heading, QStringLiteral("Files SHA-1:")));

    list_ = new QTreeWidget(this);
    list_->setObjectName(ControlId(List).Name());
    list_->setColumnCount(2);
    list_->setHeaderLabels(
        {QStringLiteral("File Name (Input File/Output Merge File/Sub-File)"), QStringLiteral("SHA-1 Digest")});
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Dragging a column changes only where it is shown: text(0) stays the file and text(1) the
    // digest.
    list_->header()->setSectionsMovable(true);
    // The name takes what room is left; the digest column is always wide enough for its 40 digits.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setAllColumnsShowFocus(true);
    column->addWidget(list_, 1);

    auto* fields = new QGridLayout;
    fields->setColumnStretch(1, 1);
    file_ = MakeReadOnlyField(this, FileField);
    digest_ = MakeReadOnlyField(this, DigestField);
    fields->addWidget(MakeLabel(this, FileLabel, QStringLiteral("Filename:")), 0, 0);
    fields->addWidget(file_, 0, 1);
    fields->addWidget(MakeLabel(this, DigestLabel, QStringLiteral("SHA-1 Digest:")), 1, 0);
    fields->addWidget(digest_, 1, 1);
    column->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* save = MakeButton(this, SaveButton, QStringLiteral("&Save..."));
    QPushButton* copy = MakeButton(this, CopyButton, QStringLiteral("Co&py"));
    QPushButton* close = MakeButton(this, CloseButton, QStringLiteral("&Close"));
    for (QPushButton* button : {save, copy, close}) buttons->addWidget(button);
    column->addLayout(buttons);

    for (const DigestRow& row : source_.Rows()) {
        auto* item = new QTreeWidgetItem(list_, {row.file, row.digest});
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    // No row starts out selected, which matches the two fields, still empty here. The selection
    // signal is connected only further down, so filling the list doesn't run ShowSelectedRow.
    list_->clearSelection();
    list_->setCurrentItem(nullptr);

    // Wide enough for a path beside a whole digest, as the dialog always opened; never so small
    // that the digest column is cut.
    const QFontMetrics metrics(list_->font());
    // Forty times a wide letter, so the estimate holds for hexadecimal digits in a proportional
    // font; the 24 pixels are slack.
    const int digestWidth = metrics.horizontalAdvance(QString(40, QLatin1Char('D'))) + 24;
    list_->setMinimumWidth(digestWidth + metrics.horizontalAdvance(QStringLiteral("File Name")) + 40);
    // Taken after the list's minimum width is set, because the layout's minimum is computed from
    // it.
    setMinimumSize(column->minimumSize());
    // Twice the digest width leaves the name column about as much room as the digest, and 24 text
    // lines set the least height; the layout's own hint wins where it is larger.
    resize(std::max(digestWidth * 2, column->sizeHint().width()), std::max(metrics.height() * 24, sizeHint().height()));

    connect(list_, &QTreeWidget::itemSelectionChanged, this, &DigestListDialog::ShowSelectedRow);
    connect(save, &QPushButton::clicked, this, &DigestListDialog::SaveRows);
    connect(copy, &QPushButton::clicked, this, &DigestListDialog::CopyRows);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    FitOnScreen(this);
}

void DigestListDialog::ShowSelectedRow() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // A cleared selection also raises the signal, and the fields must not keep the row shown
    // before.
    if (selected.isEmpty()) {
        file_->clear();
        digest_->clear();
        return;
    }
    file_->setText(selected.front()->text(0));
    digest_->setText(selected.front()->text(1));
    // Setting the text leaves the cursor at its end, which would scroll a long path out of view at
    // its start.
    file_->setCursorPosition(0);
    digest_->setCursorPosition(0);
}

void DigestListDialog::CopyRows() {
    if (source_.CopyToClipboard()) {
        ShowBox(this, QStringLiteral("Records have been copied to the clipboard."), BoxIcon::Information);
        return;
    }
    ShowBox(this, QStringLiteral("Failed to copy records to the clipboard.\n\n") + source_.ErrorText(), BoxIcon::Error);
}

}  // namespace qtxfs::ui

namespace qtxfs::ui {

QString WithDigestFileExtension(const QString& path) {
    if (path.isEmpty()) return path;
    // A name the user gave an extension of their own keeps it; a dot that only starts the name
    // (a hidden file) is no extension.
    const QString name = QFileInfo(path).fileName();
    // Only the last path part is searched, so a dot in a folder name doesn't count: "/a.b/sums"
    // becomes "/a.b/sums.sha1". "sums.txt" has its dot at 4 and stays, while ".sums" has it at 0
    // and becomes ".sums.sha1".
    if (name.lastIndexOf(QLatin1Char('.')) > 0) return path;
    return path + QStringLiteral(".sha1");
}

void DigestListDialog::SaveRows() {
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveFile;
    request.caption = QStringLiteral("Save SHA-1 Values");
    request.directory = source_.SuggestedDigestFilePath();
    request.filter = QStringLiteral("SHA-1 Digest Files (*.sha1);;All Files (*)");
    // An empty path passes through without an extension, so the check below still sees it and
    // nothing is written.
    const QString path = WithDigestFileExtension(AskForPath(this, request));
    if (path.isEmpty()) return;
    QString error;
    if (source_.SaveDigestFile(path, error)) {
        ShowBox(this, QStringLiteral("Records have been saved to [%1].").arg(path), BoxIcon::Information);
        return;
    }
    ShowBox(this, QStringLiteral("Failed to save records to the file.\n\n") + error, BoxIcon::Error);
}

}  // namespace qtxfs::ui
