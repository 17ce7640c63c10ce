#pragma once
// The list of digests the last split or merge produced, with a Copy to the clipboard.
#include <QString>
#include <vector>

#include "ui/common/draggable_dialog.h"

class QLineEdit;
class QTreeWidget;

namespace qtxfs::ui {

struct DigestRow {
    QString file;
    QString digest;
};

// The rows of one job and its clipboard export.
class DigestListSource {
public:
    virtual ~DigestListSource() = default;
    // The head row (only when its path is not empty), then one row per list entry.
    virtual std::vector<DigestRow> Rows() const = 0;
    virtual bool CopyToClipboard() = 0;
    virtual QString ErrorText() const = 0;
    // Where Save... proposes to write the digest file.
    virtual QString SuggestedDigestFilePath() const = 0;
    // Writes the rows that have a digest in the form sha1sum -c reads; false with the reason.
    virtual bool SaveDigestFile(const QString& path, QString& errorText) const = 0;
};

// The path Save... writes: a name without an extension gets ".sha1".
QString WithDigestFileExtension(const QString& path);

class DigestListDialog : public DraggableDialog {
public:
    explicit DigestListDialog(DigestListSource& source, QWidget* parent = nullptr);

    // "Co&py": the export, then its confirmation or its two error boxes.
    void CopyRows();
    // "&Save...": asks where, writes the digest file, then its confirmation or its error boxes.
    void SaveRows();

    // The close box and Esc end the dialog as "&Close" does.
    void reject() override { accept(); }

private:
    void ShowSelectedRow();

    DigestListSource& source_;
    QTreeWidget* list_ = nullptr;
    QLineEdit* file_ = nullptr;
    QLineEdit* digest_ = nullptr;
};

}  // namespace qtxfs::ui
