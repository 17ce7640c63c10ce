#pragma once
// The merge page's list of sub-files: rows dragged within the list are handed back as a move
// for the page to apply to the job, which then rebuilds the rows; the view never reorders
// itself. Files dropped from elsewhere are handed back as paths, in drop order.
#include <QList>
#include <QTreeWidget>

namespace qtxfs::ui {

class OrderedFileList : public QTreeWidget {
    Q_OBJECT
public:
    // The format of a drag of rows within the list: the dragged row numbers.
    static const QString kRowsMimeType;

    explicit OrderedFileList(QWidget* parent = nullptr);

signals:
    // The rows, in list order, are to go before row `before` (the row count for the end).
    void rowsDropped(const QList<int>& rows, int before);
    // Local regular files dropped from outside the list, in the order the drag carried them.
    void filesDropped(const QStringList& paths);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int RowBefore(const QPoint& position) const;
};

}  // namespace qtxfs::ui
