#pragma once
// The Merge page: the ordered list of sub-files, the output file, the options, and the merge run
// through the progress dialog. The list is rebuilt from the merge job after every change.
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace qtxfs::ui {

class MergePort;

class MergePage : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(QWidget* owner)> showHashList;  // Show SHA-1 Values
        std::function<void()> runStarting;                 // a merge is about to run
    };

    MergePage(QWidget* parent, MergePort& job, Hooks hooks = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void OnBrowseOutput();
    void OnAddFiles();
    void OnRemoveFiles();
    void OnMerge();
    void RebuildList();

    MergePort& job_;
    Hooks hooks_;
    QLineEdit* output_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* total_ = nullptr;
    QCheckBox* openOutput_ = nullptr;
    QCheckBox* deleteSubFiles_ = nullptr;
    QCheckBox* hashOutput_ = nullptr;
    QCheckBox* hashSubFiles_ = nullptr;
};

}  // namespace qtxfs::ui
