#pragma once
// The Merge page: the ordered list of sub-files, the output file, the options, and the merge run
// through the progress dialog. The list is rebuilt from the merge job after every change.
#include <QList>
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qtxfs::ui {

class MergePort;
class OrderedFileList;

class MergePage : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(QWidget* owner)> showDigestList;  // Show SHA-1 Values
        std::function<void()> runStarting;                   // a merge is about to run
    };

    MergePage(QWidget* parent, MergePort& job, Hooks hooks = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void OnBrowseOutput();
    void OnAddFiles();
    // Adds files picked or dropped, in their order (one file: with its series, if the user wants).
    void AddFiles(QStringList paths);
    void OnRemoveFiles();
    void OnMoveUp();
    void OnMoveDown();
    void MoveRows(const QList<int>& rows, int before);
    void OnVerifyClicked();
    void OnBrowseDigestFile();
    void OnMerge();
    bool PrepareVerification();
    // The whole numbered series of path when the user wants it; nothing when it has gaps.
    QStringList WithItsSeries(const QString& path);
    void PickDigestFileBesideFirstPart();
    QList<int> SelectedRows() const;
    // Reorders the job's entries: entry order[k] goes to position k.
    void ApplyOrder(const std::vector<int>& order, const QList<int>& moved);
    // Selects row 0, or the given rows.
    void RebuildList(const QList<int>& selectedRows = {});

    MergePort& job_;
    Hooks hooks_;
    QLineEdit* output_ = nullptr;
    OrderedFileList* list_ = nullptr;
    QLabel* total_ = nullptr;
    QCheckBox* openOutput_ = nullptr;
    QCheckBox* deleteSubFiles_ = nullptr;
    QCheckBox* digestOutput_ = nullptr;
    QCheckBox* digestSubFiles_ = nullptr;
    QCheckBox* verify_ = nullptr;
    QLineEdit* digestFile_ = nullptr;
};

}  // namespace qtxfs::ui
