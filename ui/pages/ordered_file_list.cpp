/*
 * Turns drags over a tree widget into two signals and leaves applying them to the receiver. A drag
 * begun in the list carries its row numbers as comma-separated text, which the drop parses and
 * emits together with the row to insert before. Local files in a drag are looked for first and
 * emitted as paths; whatever is neither goes to the base class.
 */
#include "ui/pages/ordered_file_list.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace qtxfs::ui {

const QString OrderedFileList::kRowsMimeType = QStringLiteral("application/x-qtxfilesplitter-rows");

namespace {

// The result is sorted and free of duplicates whatever the selection order was: "4,1,4" gives 1
// and 4. Text that is no number is skipped, as is a negative one such as the -1 that stands for an
// item not at top level.
QList<int> RowsOf(const QMimeData* data) {
    QList<int> rows;
    if (data == nullptr || !data->hasFormat(OrderedFileList::kRowsMimeType)) return rows;
    for (const QByteArray& number : data->data(OrderedFileList::kRowsMimeType).split(',')) {
        bool ok = false;
        const int row = number.toInt(&ok);
        if (ok && row >= 0) rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace

OrderedFileList::OrderedFileList(QWidget* parent) : QTreeWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

QStringList OrderedFileList::mimeTypes() const { return {kRowsMimeType}; }

QMimeData* OrderedFileList::mimeData(const QList<QTreeWidgetItem*>& items) const {
    QList<QByteArray> numbers;
    for (QTreeWidgetItem* item : items) numbers.append(QByteArray::number(indexOfTopLevelItem(item)));
    auto* rows = new QMimeData;
    rows->setData(kRowsMimeType, numbers.join(','));
    return rows;
}

namespace {

QStringList DroppedFiles(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        const QFileInfo info(url.toLocalFile());
        if (url.isLocalFile() && info.isFile()) paths.append(info.absoluteFilePath());
    }
    return paths;
}

}  // namespace

void OrderedFileList::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    if (!event->mimeData()->hasFormat(kRowsMimeType)) return QTreeWidget::dragEnterEvent(event);
    // The base handler is not called for a drag of rows, so the view's state is set here;
    // dropEvent sets it back.
    setState(DraggingState);
    event->acceptProposedAction();
}

void OrderedFileList::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    if (!event->mimeData()->hasFormat(kRowsMimeType)) return QTreeWidget::dragMoveEvent(event);
    QTreeWidget::dragMoveEvent(event);  // the drop indicator and auto-scroll
    // Comes after the base call, which may have ignored the event for this position.
    event->acceptProposedAction();
}

void OrderedFileList::dropEvent(QDropEvent* event) {
    if (const QStringList files = DroppedFiles(event->mimeData()); !files.isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        emit filesDropped(files);
        return;
    }
    const QList<int> rows = RowsOf(event->mimeData());
    if (rows.isEmpty()) return QTreeWidget::dropEvent(event);
    // Copy, not move: the list is rebuilt from the job, and a move would make the drag's
    // source delete the selected rows afterwards.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setState(NoState);
    emit rowsDropped(rows, RowBefore(event->position().toPoint()));
}

int OrderedFileList::RowBefore(const QPoint& position) const {
    QTreeWidgetItem* item = itemAt(position);
    if (item == nullptr) return topLevelItemCount();
    const int row = indexOfTopLevelItem(item);
    // The lower half of a row means the gap below it: over row 3 the result is 3 down to its
    // centre line and 4 beneath it.
    return position.y() > visualItemRect(item).center().y() ? row + 1 : row;
}

}  // namespace qtxfs::ui
