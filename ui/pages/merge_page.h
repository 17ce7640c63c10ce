#pragma once
// The Merge page: the ordered list of sub-files, the output file, the options, and the merge run
// through the progress dialog. The list is rebuilt from the merge job after every change.
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ui/common/background_work.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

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

    // While files added are still being placed: a series is being looked for, or adds wait for it.
    bool IsAddingFiles() const { return addingSeries_ || !waitingAdds_.isEmpty(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void OnBrowseOutput();
    void OnAddFiles();
    struct SeriesSearch;
    // Adds files picked or dropped, in their order (one file: with its series, if the user
    // wants). The series is looked for off the window's thread; adds made meanwhile wait
    // their turn, so none is lost and the order stays.
    void AddFiles(QStringList paths);
    void AddWaitingFiles();
    void FindSeriesOf(const QString& path);
    // seriesDigestFile: the digest file found with the series; wholeFileName: what it names the
    // whole file (both empty when unknown).
    void AddToList(const QStringList& paths, const QString& seriesDigestFile = {}, const QString& wholeFileName = {});
    // Fills the output field from the series' name while the user has not named an output.
    void SuggestOutput(const QString& wholeFileName);
    // The output field's path; a bare name is placed beside the sub-files.
    QString TypedOutputPath();
    void OnRemoveFiles();
    void OnMoveUp();
    void OnMoveDown();
    void MoveRows(const QList<int>& rows, int before);
    void OnVerifyClicked();
    void OnBrowseDigestFile();
    void OnMerge();
    bool PrepareVerification();
    struct SeriesChoice {
        QStringList paths{};
        QString digestFile{};
        QString wholeFileName{};
    };
    // The whole numbered series of path when the user wants it; nothing when it is refused.
    SeriesChoice WithItsSeries(const QString& path, const SeriesSearch& search);
    // A digest file offered for a series no longer listed is withdrawn.
    void ForgetDigestFileOfRemovedFiles();
    void UseDigestFile(const QString& path);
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
    QPushButton* mergeButton_ = nullptr;
    QList<QStringList> waitingAdds_;
    bool outputChosen_ = false;  // the user typed or picked the output: no more suggestions
    bool digestChosen_ = false;  // the user typed or picked the digest file: it stays
    bool addingSeries_ = false;
    // Last, so it is destroyed first: a search still running is stopped before the page goes.
    BackgroundWork seriesSearch_{this};
};

}  // namespace qtxfs::ui
